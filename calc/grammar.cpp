// The recursive-descent evaluator: one routine per grammar rule, each
// computing its value while it scans the token stream of NextToken, in the
// order of the rules from the whole expression down to a primary. The
// operators' arithmetic is in calc/arithmetic.h.
//
// speed: the constructs that exist only for speed say so where they stand,
// with the step of bench/STEPS.md that added them and what they save on
// each width, counted by scripts/instructions.sh.
//
// A failure may jump through this file's frames: see the jump rule in
// platform/failure.h.
#include "calc/grammar.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "calc/argref.h"
#include "calc/arithmetic.h"
#include "calc/functions.h"
#include "calc/parsing.h"
#include "calc/tokenizer.h"
#include "platform/number_text.h"
#include "platform/number_text_steps.h"
#include "platform/real_bits.h"

namespace zemath {
namespace {

constexpr uint64_t kPiBits = 0x400921FB54442D18;  // 3.141592653589793
constexpr uint64_t kEBits = 0x4005BF0A8B145769;   // 2.718281828459045

// result := the constant bits, made where they are stored: the compiler
// would otherwise build the constant once in the frame of every sum, whose
// loop the literal is expanded into, on entry and whether a constant is read
// or not.
// speed (step 15): the constant kept out of the sum's entry.
[[gnu::always_inline]] inline void SetConstant(double& result, uint64_t bits) {
  asm volatile("" : "+g"(bits));
  SetRealBits(result, bits);
}

// Pos is 16 bits wide: the text before its first end mark must fit it.
bool FitsPos(const std::string& text) {
  return text.size() <= kMaxExprLength || std::memchr(text.data(), kEndMark, kMaxExprLength + 1) != nullptr;
}

TTok ParseProduct(TZEMathParse& e, TTok t, double& result);
TTok RestOfProduct(TZEMathParse& e, Op op, double& result);
TTok ParsePower(TZEMathParse& e, TTok t, double& result);
TTok RestOfPower(TZEMathParse& e, double& result);
TTok ParseSigned(TZEMathParse& e, TTok t, double& result);
TTok NegatedPrimary(TZEMathParse& e, TTok t, double& result);
TTok ParsePrimary(TZEMathParse& e, TTok t, double& result);

}  // namespace

// expression -> sum end
void EvaluateExpression(TZEMathParse& e, double& result) {
  size_t args = e.ArgCount > 0 ? std::min(static_cast<size_t>(e.ArgCount), e.ArgCached.size()) : 0;
  e.Running->Arguments = static_cast<uint32_t>(args);
  // speed (step 3): flag by flag, since there are few, and the compiler would
  // make a library call of a loop it recognises as clearing memory.
  uint8_t* flags = e.ArgCached.data();
  for (size_t k = 0; k < args; ++k) {
    flags[k] = 0;
    asm("" : : "r"(flags + k));  // keeps the loop a loop
  }
  if (e.Pos >= 0) CopyReal(e.LastResult, e.DefaultValue);  // the previous one failed
  // Pos is 1 from here on, as the scan state's cursor says: it is written
  // from the state where it is kept (WriteBackScan).
  StartScan(e);
  Fpu(e).FailOnPendingFlag();  // a flag the host left up ends it before it starts
  if (!FitsPos(e.ExprText)) FailSyntax(e, "text longer than 32,766 characters");
  if (ParseSum(e, result) != tokEnd) FailExpected(e, "operator expected");
  // Pos is set by the caller, which marks the element idle.
  e.TokenKind = tokEnd;
  e.Token.clear();
}

// sum -> product { ("+" | "-") product }
//
// speed (steps 1 and 5; the six levels' expansion: 48 instructions a term of
// «1+1+…+1» on i386 and 34 on x86-64, 107 and 59 on «%1 + %2»): the levels
// below are expanded into the sum at one operand site, and each leaves a
// further operand to a loop of its own (bench/STEPS.md, "The shape of the
// sum and of the handler").
TTok ParseSum(TZEMathParse& e, double& result) {
  TTok t = NextToken(e);
  // Every nested sub-expression (parentheses, function arguments, indices)
  // comes through here, so this one count bounds the recursion. A raise ends
  // the evaluation, so only the normal path has to count back down.
  int& depth = e.Running->Depth;
  if (depth > kMaxNesting) FailSyntax(e, "nesting deeper than 64");
  ++depth;
  double right;
  double* operand = &result;
  for (Op op = Op::None;;) {
    t = ParseProduct(e, t, *operand);
    if (op != Op::None) ApplySum(Fpu(e), op, result, right);
    if (t == TokenOf('+'))
      op = Op::Add;
    else if (t == TokenOf('-'))
      op = Op::Sub;
    else
      break;
    t = NextToken(e);
    operand = &right;
  }
  --depth;
  return t;
}

namespace {

// "*" and "/" are operator tokens, "div" and "mod" names.
// speed (step 1): expanded into the sum (what it saves: ParseSum).
[[gnu::always_inline]] inline Op ProductOp(const TZEMathParse& e, TTok t) {
  if (t == TokenOf('*')) return Op::Mul;
  if (t == TokenOf('/')) return Op::Div;
  if (IsName(e, t, "div")) return Op::IntDiv;
  if (IsName(e, t, "mod")) return Op::IntMod;
  return Op::None;
}

// product -> power { ("*" | "/" | "div" | "mod") power }
// speed (step 1): expanded into the sum (what it saves: ParseSum).
[[gnu::always_inline]] inline TTok ParseProduct(TZEMathParse& e, TTok t, double& result) {
  t = ParsePower(e, t, result);
  if (Op op = ProductOp(e, t); op != Op::None) return RestOfProduct(e, op, result);
  return t;
}
// The loop of the product, entered on its first operator op.
TTok RestOfProduct(TZEMathParse& e, Op op, double& result) {
  double right;
  TTok t;
  do {
    t = ParsePower(e, NextToken(e), right);
    ApplyProductOp(Fpu(e), op, result, right);
  } while ((op = ProductOp(e, t)) != Op::None);
  return t;
}

// power -> signed { "^" signed }, left to right
// speed (step 1): expanded into the sum (what it saves: ParseSum).
[[gnu::always_inline]] inline TTok ParsePower(TZEMathParse& e, TTok t, double& result) {
  t = ParseSigned(e, t, result);
  if (t == TokenOf('^')) return RestOfPower(e, result);
  return t;
}
// The loop of the power, entered on its first "^".
TTok RestOfPower(TZEMathParse& e, double& result) {
  double right;
  TTok t;
  do {
    t = ParseSigned(e, NextToken(e), right);
    RealPower(Fpu(e), result, right);
  } while (t == TokenOf('^'));
  return t;
}

// signed -> [ "+" | "-" ] primary
// speed (step 1): expanded into the sum (what it saves: ParseSum).
[[gnu::always_inline]] inline TTok ParseSigned(TZEMathParse& e, TTok t, double& result) {
  // speed (step 3; a term of «1+1+…+1»: 5 instructions on both widths): a
  // literal, the commonest operand, passes the signs, "%" and "(" with one
  // test.
  if (IsCharToken(t)) {
    if (t == TokenOf('-')) return NegatedPrimary(e, NextToken(e), result);
    if (t == TokenOf('+')) t = NextToken(e);
  }
  return ParsePrimary(e, t, result);
}
// The primary after a "-", negated.
TTok NegatedPrimary(TZEMathParse& e, TTok t, double& result) {
  t = ParsePrimary(e, t, result);
  NegateReal(result);
  return t;
}

bool ParseLiteral(const TZEMathParse& e, TTok t, double& result);
void ParseParenthesized(TZEMathParse& e, double& result);
void ParseFunction(TZEMathParse& e, TTok t, double& result);

// primary -> argref | "(" sum ")" | literal | function
// speed (step 1): expanded into the sum (what it saves: ParseSum).
[[gnu::always_inline]] inline TTok ParsePrimary(TZEMathParse& e, TTok t, double& result) {
  if (!IsCharToken(t)) {
    if (!ParseLiteral(e, t, result)) ParseFunction(e, t, result);
  } else if (t == TokenOf('%')) {
    return ParseArgRef(e, result);
  } else if (t == TokenOf('(')) {
    ParseParenthesized(e, result);
  } else {
    FailOperandExpected(e);  // an operator, ")", "," or a bracket where an operand must begin
  }
  return NextToken(e);
}

// literal -> real | integer | "pi" | "e"
// False, with nothing read, for any other token.
// speed (step 1): expanded into the sum (what it saves: ParseSum).
[[gnu::always_inline]] inline bool ParseLiteral(const TZEMathParse& e, TTok t, double& result) {
  // speed (step 3): the integer, the commonest operand, tested first.
  if (t == tokInteger) {  // 32 bits always fit a 64-bit real exactly
    // speed (step 3): the digits read without looking for a sign, and
    // converted from the 32-bit integer itself: widening it to 64 bits
    // first would have the FPU read 8 bytes just written as two halves,
    // which stalls the load until the stores are done.
    // The store is exact, so it raises nothing under any word and needs
    // no check on any road. The value's bits are read as the signed
    // integer where they lie (a signed and an unsigned integer of one
    // width may name the same object).
    x87::StoreInt32AsReal(reinterpret_cast<const int32_t&>(e.Scan.Value), result);
    return true;
  }
  // speed (step 4; 9.6 instructions a term of the 30 KiB sum on i386, 9.9 on
  // x86-64, though «2*%1 + 3» counts 30 more and Horner 290 beside it): the
  // digit steps expanded here.
  if (t == tokReal) {
    number_text::UnsignedTextToReal(Fpu(e), e.Token, result);
    return true;
  }
  if (IsName(e, t, "pi")) {
    SetConstant(result, kPiBits);
    return true;
  }
  if (IsName(e, t, "e")) {
    SetConstant(result, kEBits);
    return true;
  }
  return false;
}

// "(" sum ")", entered on the "(" and left on the ")".
void ParseParenthesized(TZEMathParse& e, double& result) { Expect(e, ParseSum(e, result), ')'); }

// function -> name "(" sum { "," sum } ")", entered on the name and left on
// its ")"; a name that is neither a constant nor a function, or a token that
// begins no operand, is the syntax error.
void ParseFunction(TZEMathParse& e, TTok t, double& result) {
  // speed (step 2): the name found by its packed form
  uint8_t number = t == tokName && e.Token.size() <= 8 ? FunctionNumberOfKey(e.Token.Packed()) : 0;
  if (number == 0) {
    if (t == tokName) FailSyntax(e, "unknown name");
    FailOperandExpected(e);
  }
  EvalFunction(e, result, number);
}

}  // namespace
}  // namespace zemath
