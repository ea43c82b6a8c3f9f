// The built-in functions: one table of names, argument groups and formulas,
// and the evaluator that reads a function's argument list and applies its formula.
// Every formula runs operation by operation in the extended format through the
// evaluation's FPU session, so the caller's masks, rounding and precision rule.
//
// A failure may jump through this file's frames: see the jump rule in
// platform/failure.h.
#include "calc/functions.h"

#include <array>
#include <limits>

#include "calc/parsing.h"
#include "platform/real_bits.h"
#include "platform/real_math.h"

namespace zemath {
namespace {

using x87::Order;

// The base of the natural logarithms here: the extended real nearest to
// 2.718281828459045 (biased exponent 0x4000, significand 0xADF85458A2BB465D),
// about 2.35e-16 below e. It is not the extended real nearest to e.
constexpr Extended kE = 0xADF85458A2BB465Dp-62L;

// Constants of the formulas, loaded with x87::Constant.
constexpr Extended kTwo = 2.0L;
constexpr Extended kTen = 10.0L;

// The 64-bit reals 1.0 and -1.0, written as bit patterns: a real written
// with a literal is stored through the FPU (fld1, fstp m64).
constexpr uint64_t kOneBits = 0x3FF0000000000000ull;
constexpr uint64_t kMinusOneBits = 0xBFF0000000000000ull;

// fsin, fcos and fptan reduce only arguments below 2^63 in magnitude; beyond,
// they leave the operand unchanged and raise nothing, so the range rules are
// applied before the instruction.
constexpr Extended kReductionLimit = 0x1p63L;
constexpr Extended kMinusReductionLimit = -kReductionLimit;
constexpr Extended kInfinity = std::numeric_limits<Extended>::infinity();
constexpr Extended kMinusInfinity = -kInfinity;

// |a| >= 2^63, infinities included; a NaN is not beyond.
bool BeyondReduction(const FpuSession& fpu, Extended a) {
  Order above = fpu.CompareUnordered(a, x87::Constant(kReductionLimit));
  Order below = fpu.CompareUnordered(a, x87::Constant(kMinusReductionLimit));
  return above == Order::Greater || above == Order::Equal || below == Order::Less || below == Order::Equal;
}

bool IsInfinite(const FpuSession& fpu, Extended a) {
  return fpu.CompareUnordered(a, x87::Constant(kInfinity)) == Order::Equal ||
         fpu.CompareUnordered(a, x87::Constant(kMinusInfinity)) == Order::Equal;
}

// The default NaN of an invalid operation, raised as an instruction would
// raise it (0 / 0): a fault where the caller unmasks invalid.
Extended InvalidOperation(const FpuSession& fpu) { return fpu.Div(0.0L, 0.0L); }

// log2 with its special cases: -inf and zero-divide for +-0, invalid for a
// negative number.
Extended Log2(const FpuSession& fpu, Extended v) { return fpu.Yl2x(1.0L, v); }

// log2(v) / log2(base), both computed here: there is no stored reciprocal.
// speed: inline in each logarithm, as GCC inlines it with one road of the
// operations but not with three.
[[gnu::always_inline]] inline Extended LogBase(const FpuSession& fpu, Extended v, Extended base) {
  Extended numerator = Log2(fpu, v);
  return fpu.Div(numerator, Log2(fpu, base));
}

// c of the hyperbolic functions: ExpReal(v) rounded to a 64-bit real, then
// loaded back.
Extended StoredExp(const FpuSession& fpu, Extended v) {
  double c;
  fpu.Store(ExpReal(fpu, v), c);
  return fpu.Load(c);
}

// x * k: the argument of the forward trigonometric functions.
Extended Angle(const FpuSession& fpu, const double& x, const double& k) { return fpu.Mul(fpu.Load(x), fpu.Load(k)); }

// Each formula finds its first argument in x and leaves its value there; y is
// the second argument or the step (for "min" and "max": the argument to fold
// into the running value in x); k is the AngleFactor.
using Formula = void (*)(const FpuSession& fpu, double& x, const double& y, const double& k);

// Sine and cosine: 0 for a finite angle of magnitude 2^63 or more; an infinite
// one goes to the instruction, which makes it an invalid operation.
void SineOrCosine(const FpuSession& fpu, double& x, const double& k, bool cosine) {
  Extended a = Angle(fpu, x, k);
  if (BeyondReduction(fpu, a) && !IsInfinite(fpu, a))
    SetRealBits(x, 0);  // 0.0, with no x87 store
  else
    fpu.Store(cosine ? fpu.Cos(a) : fpu.Sin(a), x);
}

// tan(x * k); from 2^63 up, infinities included, an invalid operation.
Extended Tangent(const FpuSession& fpu, const double& x, const double& k) {
  Extended a = Angle(fpu, x, k);
  if (BeyondReduction(fpu, a)) return InvalidOperation(fpu);
  return fpu.Tan(a);
}

void Cos(const FpuSession& fpu, double& x, const double&, const double& k) { SineOrCosine(fpu, x, k, true); }
void Sin(const FpuSession& fpu, double& x, const double&, const double& k) { SineOrCosine(fpu, x, k, false); }
void Tg(const FpuSession& fpu, double& x, const double&, const double& k) { fpu.Store(Tangent(fpu, x, k), x); }
// The reciprocal of the tangent, not cos / sin.
void Ctg(const FpuSession& fpu, double& x, const double&, const double& k) {
  Extended t = Tangent(fpu, x, k);
  fpu.Store(fpu.Div(1.0L, t), x);
}

// sqrt(1 - x*x), shared by "arccos" and "arcsin".
Extended Cosine(const FpuSession& fpu, Extended v) { return fpu.Sqrt(fpu.Sub(1.0L, fpu.Mul(v, v))); }

void ArcCos(const FpuSession& fpu, double& x, const double&, const double& k) {
  Extended v = fpu.Load(x);
  Extended a = fpu.Atan2(Cosine(fpu, v), v);
  fpu.Store(fpu.Div(a, fpu.Load(k)), x);
}
void ArcSin(const FpuSession& fpu, double& x, const double&, const double& k) {
  Extended v = fpu.Load(x);
  Extended a = fpu.Atan2(v, Cosine(fpu, v));
  fpu.Store(fpu.Div(a, fpu.Load(k)), x);
}
void ArcTg(const FpuSession& fpu, double& x, const double&, const double& k) {
  Extended a = fpu.Atan2(fpu.Load(x), 1.0L);
  fpu.Store(fpu.Div(a, fpu.Load(k)), x);
}
// atan2(1, x): the range is (0, pi) in radians.
void ArcCtg(const FpuSession& fpu, double& x, const double&, const double& k) {
  Extended a = fpu.Atan2(1.0L, fpu.Load(x));
  fpu.Store(fpu.Div(a, fpu.Load(k)), x);
}
// The first argument is the ordinate, the second the abscissa.
void Atan(const FpuSession& fpu, double& x, const double& y, const double& k) {
  Extended a = fpu.Atan2(fpu.Load(x), fpu.Load(y));
  fpu.Store(fpu.Div(a, fpu.Load(k)), x);
}

// (c + 1/c) / 2 and (c - 1/c) / 2, c = e^x as a 64-bit real.
void Ch(const FpuSession& fpu, double& x, const double&, const double&) {
  Extended c = StoredExp(fpu, fpu.Load(x));
  Extended sum = fpu.Add(c, fpu.Div(1.0L, c));
  fpu.Store(fpu.Div(sum, x87::Constant(kTwo)), x);
}
void Sh(const FpuSession& fpu, double& x, const double&, const double&) {
  Extended c = StoredExp(fpu, fpu.Load(x));
  Extended difference = fpu.Sub(c, fpu.Div(1.0L, c));
  fpu.Store(fpu.Div(difference, x87::Constant(kTwo)), x);
}
// (c - 1) / (c + 1) and (c + 1) / (c - 1), c = e^(2x) as a 64-bit real.
void Th(const FpuSession& fpu, double& x, const double&, const double&) {
  Extended c = StoredExp(fpu, fpu.Mul(x87::Constant(kTwo), fpu.Load(x)));
  Extended numerator = fpu.Sub(c, 1.0L);
  fpu.Store(fpu.Div(numerator, fpu.Add(c, 1.0L)), x);
}
void Cth(const FpuSession& fpu, double& x, const double&, const double&) {
  Extended c = StoredExp(fpu, fpu.Mul(x87::Constant(kTwo), fpu.Load(x)));
  Extended numerator = fpu.Add(c, 1.0L);
  fpu.Store(fpu.Div(numerator, fpu.Sub(c, 1.0L)), x);
}

// ln(x + sqrt(x*x - 1)) and ln(x + sqrt(x*x + 1)).
void ArcCh(const FpuSession& fpu, double& x, const double&, const double&) {
  Extended v = fpu.Load(x);
  Extended root = fpu.Sqrt(fpu.Sub(fpu.Mul(v, v), 1.0L));
  fpu.Store(LogBase(fpu, fpu.Add(v, root), x87::Constant(kE)), x);
}
void ArcSh(const FpuSession& fpu, double& x, const double&, const double&) {
  Extended v = fpu.Load(x);
  Extended root = fpu.Sqrt(fpu.Add(fpu.Mul(v, v), 1.0L));
  fpu.Store(LogBase(fpu, fpu.Add(v, root), x87::Constant(kE)), x);
}
// ln((1 + x) / (1 - x)) / 2 and ln((x + 1) / (x - 1)) / 2.
void ArcTh(const FpuSession& fpu, double& x, const double&, const double&) {
  Extended v = fpu.Load(x);
  Extended numerator = fpu.Add(1.0L, v);
  Extended ratio = fpu.Div(numerator, fpu.Sub(1.0L, v));
  fpu.Store(fpu.Div(LogBase(fpu, ratio, x87::Constant(kE)), x87::Constant(kTwo)), x);
}
void ArcCth(const FpuSession& fpu, double& x, const double&, const double&) {
  Extended v = fpu.Load(x);
  Extended numerator = fpu.Add(v, 1.0L);
  Extended ratio = fpu.Div(numerator, fpu.Sub(v, 1.0L));
  fpu.Store(fpu.Div(LogBase(fpu, ratio, x87::Constant(kE)), x87::Constant(kTwo)), x);
}

// The logarithm of the second argument to the base given by the first.
void Log(const FpuSession& fpu, double& x, const double& y, const double&) {
  Extended base = fpu.Load(x);
  fpu.Store(LogBase(fpu, fpu.Load(y), base), x);
}
void Lg(const FpuSession& fpu, double& x, const double&, const double&) {
  fpu.Store(LogBase(fpu, fpu.Load(x), x87::Constant(kTen)), x);
}
void Ln(const FpuSession& fpu, double& x, const double&, const double&) { fpu.Store(LogBase(fpu, fpu.Load(x), kE), x); }
void Exp(const FpuSession& fpu, double& x, const double&, const double&) { fpu.Store(ExpReal(fpu, fpu.Load(x)), x); }
// The square, not the square root.
void Sqr(const FpuSession& fpu, double& x, const double&, const double&) {
  Extended v = fpu.Load(x);
  fpu.Store(fpu.Mul(v, v), x);
}
void Sqrt(const FpuSession& fpu, double& x, const double&, const double&) { fpu.Store(fpu.Sqrt(fpu.Load(x)), x); }

// The comparisons with 0 are ordered: a NaN raises invalid, and -0 equals 0.
// Unless x >= 0, the sign is flipped: -0 stays -0, a NaN comes out negated.
void Abs(const FpuSession& fpu, double& x, const double&, const double&) {
  Order o = fpu.CompareOrdered(fpu.Load(x), 0.0L);
  if (o == Order::Less || o == Order::Unordered) NegateReal(x);
}
// -1 unless x >= 0, +1 when x > 0, and a zero as it is.
void Sign(const FpuSession& fpu, double& x, const double&, const double&) {
  Order o = fpu.CompareOrdered(fpu.Load(x), 0.0L);
  if (o == Order::Greater)
    SetRealBits(x, kOneBits);
  else if (o != Order::Equal)
    SetRealBits(x, kMinusOneBits);
}

// s * RoundToInt64(x / s), in the caller's rounding mode.
void Round(const FpuSession& fpu, double& x, const double& s, const double&) {
  Extended step = fpu.Load(s);
  int64_t n = RoundToInt64(fpu, fpu.Div(fpu.Load(x), step));
  fpu.Store(fpu.Mul(step, x87::LoadInt64(n)), x);
}
// s * (q - trunc(q)), q = x / s, trunc toward zero in the extended format
// itself, so without a range limit.
void Frac(const FpuSession& fpu, double& x, const double& s, const double&) {
  Extended step = fpu.Load(s);
  Extended q = fpu.Div(fpu.Load(x), step);
  Extended fraction = fpu.Sub(q, fpu.TruncToIntegral(q));
  fpu.Store(fpu.Mul(step, fraction), x);
}
// s * (x / s converted to a 64-bit integer toward zero, whatever the mode).
void Trunc(const FpuSession& fpu, double& x, const double& s, const double&) {
  Extended step = fpu.Load(s);
  int64_t n = fpu.TruncToInt64(fpu.Div(fpu.Load(x), step));
  fpu.Store(fpu.Mul(step, x87::LoadInt64(n)), x);
}

// Folds v into the running value x by an ordered comparison; on equal values
// the running value stays, so the earlier of +0 and -0 wins. A NaN raises
// invalid; masked, "min" keeps the running value and "max" takes v.
void Min(const FpuSession& fpu, double& x, const double& v, const double&) {
  if (fpu.CompareOrdered(fpu.Load(x), fpu.Load(v)) == Order::Greater) CopyReal(x, v);
}
void Max(const FpuSession& fpu, double& x, const double& v, const double&) {
  Order o = fpu.CompareOrdered(fpu.Load(x), fpu.Load(v));
  if (o == Order::Less || o == Order::Unordered) CopyReal(x, v);
}

// How a call reads the arguments after the first.
enum class Arguments : uint8_t {
  One,   // none: exactly one argument
  Two,   // exactly one more, after a ","
  Step,  // an optional step after a ","; 1.0 without one
  List,  // any number more, each folded in as soon as it is read
};

struct FunctionRow {
  std::string_view name;
  Arguments arguments;
  Formula formula;
};

// ORDER: entry i is function number i + 1; the grammar passes these numbers.
// clang-format off
constexpr std::array<FunctionRow, 30> kFunctions = {{
    {"cos",    Arguments::One,  Cos},
    {"sin",    Arguments::One,  Sin},
    {"tg",     Arguments::One,  Tg},
    {"ctg",    Arguments::One,  Ctg},
    {"arccos", Arguments::One,  ArcCos},
    {"arcsin", Arguments::One,  ArcSin},
    {"arctg",  Arguments::One,  ArcTg},
    {"arcctg", Arguments::One,  ArcCtg},
    {"atan",   Arguments::Two,  Atan},
    {"ch",     Arguments::One,  Ch},
    {"sh",     Arguments::One,  Sh},
    {"th",     Arguments::One,  Th},
    {"cth",    Arguments::One,  Cth},
    {"arcch",  Arguments::One,  ArcCh},
    {"arcsh",  Arguments::One,  ArcSh},
    {"arcth",  Arguments::One,  ArcTh},
    {"arccth", Arguments::One,  ArcCth},
    {"log",    Arguments::Two,  Log},
    {"lg",     Arguments::One,  Lg},
    {"ln",     Arguments::One,  Ln},
    {"exp",    Arguments::One,  Exp},
    {"sqr",    Arguments::One,  Sqr},
    {"sqrt",   Arguments::One,  Sqrt},
    {"abs",    Arguments::One,  Abs},
    {"sign",   Arguments::One,  Sign},
    {"round",  Arguments::Step, Round},
    {"frac",   Arguments::Step, Frac},
    {"trunc",  Arguments::Step, Trunc},
    {"min",    Arguments::List, Min},
    {"max",    Arguments::List, Max},
}};
// clang-format on

// A name of at most 8 bytes as one number, its first byte lowest: names hold
// no zero byte, so two names of that length are equal exactly when their
// numbers are.
constexpr uint64_t PackedName(std::string_view name) {
  uint64_t key = 0;
  for (size_t i = 0; i < name.size(); ++i) key |= uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
  return key;
}

// speed (step 1): the name table and its hash, in place of comparing the
// name with all thirty.
// The slot of a packed name in the name table: a multiplicative hash of the
// name's two halves into 64 slots, under which the thirty names all fall into
// slots of their own (checked below), so a look-up is one hash, one load and
// one comparison.
constexpr uint32_t kNameSlotBits = 6;
constexpr uint32_t NameSlot(uint64_t key) {
  uint32_t mixed = static_cast<uint32_t>(key) + static_cast<uint32_t>(key >> 32) * 31u;
  return (mixed * 0xAC954AB5u) >> (32 - kNameSlotBits);
}

struct NameSlotEntry {
  uint64_t key;    // the packed name, 0 for an empty slot
  uint8_t number;  // its function number
};
using NameTable = std::array<NameSlotEntry, size_t{1} << kNameSlotBits>;

constexpr NameTable MakeNameTable() {
  NameTable table{};
  for (size_t i = 0; i < kFunctions.size(); ++i) {
    uint64_t key = PackedName(kFunctions[i].name);
    table[NameSlot(key)] = {key, static_cast<uint8_t>(i + 1)};
  }
  return table;
}
constexpr NameTable kNameTable = MakeNameTable();

// Every name is at most 8 bytes and has a slot of its own.
constexpr bool NameTableHoldsEveryName() {
  for (size_t i = 0; i < kFunctions.size(); ++i) {
    std::string_view name = kFunctions[i].name;
    if (name.empty() || name.size() > 8) return false;
    if (kNameTable[NameSlot(PackedName(name))].number != i + 1) return false;
  }
  return true;
}
static_assert(NameTableHoldsEveryName());

}  // namespace

uint8_t FunctionNumberOfKey(uint64_t key) {
  const NameSlotEntry& slot = kNameTable[NameSlot(key)];
  return slot.key == key ? slot.number : 0;
}

uint8_t FunctionNumber(std::string_view name) {
  if (name.empty() || name.size() > 8) return 0;
  return FunctionNumberOfKey(PackedName(name));
}

// function -> name "(" sum { "," sum } ")", the number of sums by the
// function's group. Each argument is evaluated completely before the next
// separator is looked at, and the value is computed before the ")" is checked.
void EvalFunction(TZEMathParse& e, double& result, uint8_t number) {
  if (number < 1 || number > kFunctions.size()) FailSyntax(e, "unknown name");
  const FunctionRow& f = kFunctions[number - 1];
  Expect(e, NextToken(e), '(');
  TTok t = ParseSum(e, result);
  const FpuSession& fpu = Fpu(e);
  double y;  // the second argument; for a step, 1.0 until one is given
  SetRealBits(y, kOneBits);
  switch (f.arguments) {
    case Arguments::One: f.formula(fpu, result, y, e.AngleFactor); break;
    case Arguments::Two:
      if (!NextArgument(e, t, y)) FailExpected(e, "',' expected");
      f.formula(fpu, result, y, e.AngleFactor);
      break;
    case Arguments::Step:
      NextArgument(e, t, y);
      f.formula(fpu, result, y, e.AngleFactor);
      break;
    case Arguments::List:
      while (NextArgument(e, t, y)) f.formula(fpu, result, y, e.AngleFactor);
      break;
  }
  Expect(e, t, ')');
}

}  // namespace zemath
