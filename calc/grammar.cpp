// The recursive-descent evaluator: one routine per grammar level, each
// computing its value while it scans the token stream of NextToken. Every
// operation loads its operands, computes in the extended format and stores a
// 64-bit real, all through the evaluation's FPU session.
#include "calc/grammar.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "calc/argref.h"
#include "calc/functions.h"
#include "calc/tokenizer.h"
#include "platform/exception.h"
#include "platform/number_text.h"
#include "platform/number_text_steps.h"
#include "platform/real_bits.h"
#include "platform/real_math.h"

namespace zemath {
namespace {

constexpr uint64_t kPiBits = 0x400921FB54442D18;  // 3.141592653589793
constexpr uint64_t kEBits = 0x4005BF0A8B145769;   // 2.718281828459045

const FpuSession& Fpu(const TZEMathParse& e) { return e.Running->Fpu; }

// Token tests compare the text exactly; names are already lower-cased.
bool TokenIs(const TZEMathParse& e, char c) { return e.Token.Is(c); }
bool TokenIs(const TZEMathParse& e, std::string_view text) { return e.Token == text; }

// Pos is 16 bits wide: the text before its first end mark must fit it.
bool FitsPos(const std::string& text) {
  return text.size() <= kMaxExprLength ||
         std::memchr(text.data(), kEndMark, kMaxExprLength + 1) != nullptr;
}

// The operations themselves stay out of line, but for the sum's own: the
// grammar levels recurse, and whatever is inlined into them (the FPU
// temporaries, and under a sanitizer their guard zones) would sit on the stack
// once per nesting level.

enum class Op : uint8_t { None, Add, Sub, Mul, Div, IntDiv, IntMod };

// left := left op right, each operand loaded, the result stored.
[[gnu::noinline]] void Apply(const FpuSession& fpu, Op op, double& left, const double& right) {
  Extended a = fpu.Load(left);
  Extended b = fpu.Load(right);
  Extended r;
  switch (op) {
    case Op::Add: r = fpu.Add(a, b); break;
    case Op::Sub: r = fpu.Sub(a, b); break;
    case Op::Mul: r = fpu.Mul(a, b); break;
    default: r = fpu.Div(a, b); break;
  }
  fpu.Store(r, left);
}

// left := left + right or left - right: the one operation of the sum level,
// inline there, since every term of a long sum runs it. When the caller masks
// every exception no check can fail, so the bare instructions stand alone,
// with one test for all four.
[[gnu::always_inline]] inline void ApplySum(const FpuSession& fpu, Op op, double& left, const double& right) {
  if (fpu.MasksAll()) {
    // Right first, so that left lands on top where the instruction wants it;
    // the order of masked loads changes nothing, their flags just stay set.
    Extended b = x87::LoadReal(right);
    Extended a = x87::LoadReal(left);
    x87::StoreReal(op == Op::Add ? x87::Add(a, b) : x87::Sub(a, b), left);
    return;
  }
  Extended a = fpu.Load(left);
  Extended b = fpu.Load(right);
  fpu.Store(op == Op::Add ? fpu.Add(a, b) : fpu.Sub(a, b), left);
}

// The zero rule of "/", "div" and "mod": a right operand equal to zero (of
// either sign) or not a number leaves the left one exactly as it is.
bool IsZeroOrNaN(const FpuSession& fpu, const double& right) {
  x87::Order o = fpu.CompareUnordered(fpu.Load(right), 0.0L);
  return o == x87::Order::Equal || o == x87::Order::Unordered;
}

// "div" and "mod" on the operands rounded to 64-bit integers (right first).
// A divisor that rounds to 0 is the integer division fault, whatever the
// masks. The most negative value divided by -1 wraps to itself, with
// remainder 0, instead of overflowing (undefined in C++, a trap in the
// processor's own division).
void IntegerDivide(const FpuSession& fpu, Op op, double& left, const double& right) {
  int64_t d = RoundToInt64(fpu, fpu.Load(right));
  int64_t n = RoundToInt64(fpu, fpu.Load(left));
  if (d == 0) RaiseIntegerDivideByZero();
  int64_t r;
  if (d == -1)
    r = op == Op::IntMod ? 0 : static_cast<int64_t>(0u - static_cast<uint64_t>(n));
  else
    r = op == Op::IntMod ? n % d : n / d;
  fpu.Store(x87::LoadInt64(r), left);
}

[[gnu::noinline]] void ApplyProductOp(const FpuSession& fpu, Op op, double& left, const double& right) {
  if (op == Op::Mul)
    Apply(fpu, op, left, right);
  else if (IsZeroOrNaN(fpu, right))
    return;
  else if (op == Op::Div)
    Apply(fpu, op, left, right);
  else
    IntegerDivide(fpu, op, left, right);
}

// "*" and "/" are operator tokens, "div" and "mod" names: each kind is
// tested for its own only, so a "+" ends the product after two tests.
Op ProductOp(const TZEMathParse& e) {
  if (e.TokenKind == tokOperator) {
    if (TokenIs(e, '*')) return Op::Mul;
    if (TokenIs(e, '/')) return Op::Div;
  } else if (e.TokenKind == tokName) {
    if (TokenIs(e, "div")) return Op::IntDiv;
    if (TokenIs(e, "mod")) return Op::IntMod;
  }
  return Op::None;
}

// A literal or a constant as the current token; false for any other token.
[[gnu::always_inline]] inline bool ReadValueToken(const TZEMathParse& e, double& result) {
  switch (e.TokenKind) {
    case tokReal:  // the masked conversion expanded here, the other called
      if (Fpu(e).MasksAll())
        number_text::TextToRealWith<number_text::MaskedOps, true>(Fpu(e), e.Token, result);
      else
        TextToReal(Fpu(e), e.Token, result);
      return true;
    case tokInteger: {  // 32 bits always fit a 64-bit real exactly
      // Converted from the 32-bit integer itself: widening it to 64 bits
      // first would have the FPU read 8 bytes just written as two halves,
      // which stalls the load until the stores are done.
      Extended n = DigitsToInt(e.Token);
      Fpu(e).Store(n, result);
      return true;
    }
    case tokName:
      if (TokenIs(e, "pi")) {
        SetRealBits(result, kPiBits);
        return true;
      }
      if (TokenIs(e, "e")) {
        SetRealBits(result, kEBits);
        return true;
      }
      return false;
    default:
      return false;
  }
}

void ParsePower(TZEMathParse& e, double& result);
void ParseSigned(TZEMathParse& e, double& result);
void ParsePrimary(TZEMathParse& e, double& result);

// The levels below the sum are expanded into it, so that an operand costs no
// call per level. Each level reads its first operand there and leaves any
// further ones, and a negated primary, to a call (RestOfProduct, RestOfPower,
// NegatedPrimary, each expanding the levels below once more): a term of a
// long sum, which has no operator of these levels, then tests each level's
// token once and carries no loop flag through them.

void RestOfProduct(TZEMathParse& e, double& result, Op op);
void RestOfPower(TZEMathParse& e, double& result);
void NegatedPrimary(TZEMathParse& e, double& result);

// product -> power { ("*" | "/" | "div" | "mod") power }
[[gnu::always_inline]] inline void ParseProduct(TZEMathParse& e, double& result) {
  ParsePower(e, result);
  if (Op op = ProductOp(e); op != Op::None) RestOfProduct(e, result, op);
}

// power -> signed { "^" signed }, left to right
[[gnu::always_inline]] inline void ParsePower(TZEMathParse& e, double& result) {
  ParseSigned(e, result);
  if (TokenIs(e, '^')) RestOfPower(e, result);
}

// signed -> [ "+" | "-" ] primary
[[gnu::always_inline]] inline void ParseSigned(TZEMathParse& e, double& result) {
  if (e.TokenKind == tokOperator) {  // "+" and "-" are operator tokens only
    if (TokenIs(e, '-')) {
      NextToken(e);
      NegatedPrimary(e, result);
      return;
    }
    if (TokenIs(e, '+')) NextToken(e);
  }
  ParsePrimary(e, result);
}

// "(" sum ")", entered on the "(" and left on the ")".
[[gnu::noinline]] void ParseParenthesized(TZEMathParse& e, double& result) {
  NextToken(e);
  ParseSum(e, result);
  if (!TokenIs(e, ')')) RaiseSyntaxError();
}

// A name that is not a constant: a function call, entered on the name and left
// on its ")".
[[gnu::noinline]] void ParseCall(TZEMathParse& e, double& result) {
  uint8_t number = e.TokenKind == tokName && e.Token.size() <= 8 ? FunctionNumberOfKey(e.Token.Packed()) : 0;
  if (number == 0) RaiseSyntaxError();  // an unknown name, or no operand at all
  EvalFunction(e, result, number);
}

// primary -> argref | "(" sum ")" | real | integer | "pi" | "e" | function
[[gnu::always_inline]] inline void ParsePrimary(TZEMathParse& e, double& result) {
  // "%" and "(" are punctuation tokens only, so the kind is tested first: a
  // literal, the commonest operand, then costs one test.
  if (e.TokenKind != tokPunct) {
    if (!ReadValueToken(e, result)) ParseCall(e, result);
  } else if (TokenIs(e, '%')) {
    ParseArgRef(e, result);
    return;
  } else if (TokenIs(e, '(')) {
    ParseParenthesized(e, result);
  } else {
    RaiseSyntaxError();  // ")", "," or a bracket where an operand must begin
  }
  NextToken(e);
}

// The operands of a product after its first, entered on the operator op.
[[gnu::noinline]] void RestOfProduct(TZEMathParse& e, double& result, Op op) {
  double right;
  do {
    NextToken(e);
    ParsePower(e, right);
    ApplyProductOp(Fpu(e), op, result, right);
  } while ((op = ProductOp(e)) != Op::None);
}

// The operands of a power after its first, entered on the "^".
[[gnu::noinline]] void RestOfPower(TZEMathParse& e, double& result) {
  double right;
  do {
    NextToken(e);
    ParseSigned(e, right);
    RealPower(Fpu(e), result, right);
  } while (TokenIs(e, '^'));
}

// The primary after a "-" of signed, negated.
[[gnu::noinline]] void NegatedPrimary(TZEMathParse& e, double& result) {
  ParsePrimary(e, result);
  NegateReal(result);
}

}  // namespace

// expression -> sum end
void EvaluateExpression(TZEMathParse& e, double& result) {
  size_t args = e.ArgCount > 0 ? std::min(static_cast<size_t>(e.ArgCount), e.ArgCached.size()) : 0;
  // Flag by flag: there are few, and the compiler would make a library call
  // of a loop it recognises as clearing memory.
  uint8_t* flags = e.ArgCached.data();
  for (size_t k = 0; k < args; ++k) {
    flags[k] = 0;
    asm("" : : "r"(flags + k));  // keeps the loop a loop
  }
  if (e.Pos >= 0) CopyReal(e.LastResult, e.DefaultValue);  // the previous one failed
  e.Pos = 1;
  if (!FitsPos(e.ExprText)) RaiseSyntaxError();
  e.Running->Depth = 0;
  NextToken(e);
  ParseSum(e, result);
  if (e.TokenKind != tokEnd) RaiseSyntaxError();
}

// sum -> product { ("+" | "-") product }
void ParseSum(TZEMathParse& e, double& result) {
  // Every nested sub-expression (parentheses, function arguments, indices)
  // comes through here, so this one count bounds the recursion. A raise ends
  // the evaluation, so only the normal path has to count back down.
  int& depth = e.Running->Depth;
  if (depth > kMaxNesting) RaiseSyntaxError();
  ++depth;
  double right;
  double* operand = &result;
  for (Op op = Op::None;;) {
    ParseProduct(e, *operand);
    if (op != Op::None) ApplySum(Fpu(e), op, result, right);
    if (TokenIs(e, '+'))
      op = Op::Add;
    else if (TokenIs(e, '-'))
      op = Op::Sub;
    else
      break;
    NextTermToken(e);
    operand = &right;
  }
  --depth;
}

// x := x^y: an integral y (or a NaN) by repeated multiplication, any other y
// as e^(y * ln x), with ln x = ln 2 * log2 x.
void RealPower(const FpuSession& fpu, double& x, const double& y) {
  Extended ey = fpu.Load(y);
  int32_t n = static_cast<int32_t>(RoundToInt64(fpu, ey));  // the low 32 bits
  x87::Order o = fpu.CompareUnordered(x87::LoadInt64(n), ey);
  Extended r;
  if (o == x87::Order::Equal || o == x87::Order::Unordered)
    r = IntegerPower(fpu, fpu.Load(x), n);
  else
    r = ExpReal(fpu, fpu.Mul(fpu.Yl2x(x87::Ln2(), fpu.Load(x)), ey));
  fpu.Store(r, x);
}

}  // namespace zemath
