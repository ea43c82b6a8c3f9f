// Tests of the numeric layer: the raw x87 primitives, the FPU session's
// contract with the host's control word, and the numeric helpers built on it
// (RoundToInt64, ExpReal, IntegerPower, TextToReal, TextToInt).
//
// Expected bit patterns were worked out independently with exact rational
// arithmetic, rounding each step to the precision and mode of the word.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "armed_session.h"
#include "host_fpu.h"
#include "platform/exception.h"
#include "platform/fpu.h"
#include "platform/number_text.h"
#include "platform/real_bits.h"
#include "platform/real_math.h"

namespace zemath {
namespace {

using test::Armed;
using test::HostControlWord;
using test::HostControlWordScope;
using test::HostStatusWord;
using test::NoFailureExpected;
using test::RunArmed;
using test::SetHostControlWord;

// Control words a host might run under.
constexpr uint16_t kDefault = 0x037F;     // all masked, 64-bit precision, nearest
constexpr uint16_t kDouble = 0x027F;      // 53-bit precision
constexpr uint16_t kSingle = 0x007F;      // 24-bit precision
constexpr uint16_t kTowardZero = 0x0F7F;  // 64-bit precision, rounding modes
constexpr uint16_t kDown = 0x077F;
constexpr uint16_t kUp = 0x0B7F;
constexpr uint16_t kTrapping = 0x1332;  // invalid, zero-divide, overflow unmasked
constexpr uint16_t kUnderflowTraps = 0x036F;
constexpr uint16_t kDenormalTraps = 0x037D;
constexpr uint16_t kPrecisionTraps = 0x035F;

constexpr uint16_t kWords[6] = {kDefault, kDouble, kSingle, kTowardZero, kDown, kUp};

constexpr uint16_t kIE = 0x01, kDE = 0x02, kZE = 0x04, kOE = 0x08, kUE = 0x10, kPE = 0x20;
constexpr uint16_t kSummary = 0x80;

constexpr uint64_t kPlusInf = 0x7FF0000000000000ull;
constexpr uint64_t kDefaultNaN = 0xFFF8000000000000ull;  // the x87's invalid-operation result
constexpr uint64_t kQuietNaN = 0x7FF8000000000000ull;

// Stored reals kept in memory, so that loading them is the session's own load.
constexpr double kZero = 0.0, kOne = 1.0, kTwo = 2.0, kThree = 3.0;
constexpr double kMinusOne = -1.0;
constexpr double kSmallestDenormal = std::bit_cast<double>(uint64_t{1});
constexpr double kNaN = std::bit_cast<double>(kQuietNaN);
constexpr double kInf = std::bit_cast<double>(kPlusInf);

// An extended value from its fields: 64-bit significand (explicit leading
// bit) and sign-and-exponent.
Extended Ext(uint64_t significand, uint16_t signExponent) {
  unsigned char bytes[sizeof(Extended)] = {};
  std::memcpy(bytes, &significand, 8);
  std::memcpy(bytes + 8, &signExponent, 2);
  Extended r;
  std::memcpy(&r, bytes, sizeof r);
  return r;
}
Extended Pow2(int e) { return Ext(0x8000000000000000ull, static_cast<uint16_t>(0x3FFF + e)); }
Extended ExtInf() { return Ext(0x8000000000000000ull, 0x7FFF); }
Extended ExtQuietNaN() { return Ext(0xC000000000000000ull, 0x7FFF); }
Extended ExtSignallingNaN() { return Ext(0xA000000000000000ull, 0x7FFF); }
Extended ExtDenormal() { return Ext(0x4000000000000000ull, 0); }  // 2^-16383

uint64_t Stored(Extended x) {
  double d;
  x87::StoreReal(x, d);
  return RealBits(d);
}

// What an operation under a session gave: its stored result or the error.
struct Outcome {
  bool ok;
  uint64_t bits;
  int code;
  std::string message;
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  if (o.ok) return os << "result 0x" << std::hex << o.bits << std::dec;
  return os << "error " << o.code << " \"" << o.message << "\"";
}

// Operations write their result instead of returning it: a double returned
// by value passes through st(0).
using Op = void (*)(const FpuSession& fpu, double& out);

Outcome RunOp(uint16_t cw, Op op) {
  HostControlWordScope host(cw);
  double r;
  Armed a = RunArmed([&](FpuSession& fpu) { op(fpu, r); });
  if (a.Failed()) return {false, 0, a.code, a.reason};
  return {true, RealBits(r), 0, ""};
}

void ExpectResult(const Outcome& o, uint64_t bits) {
  EXPECT_TRUE(o.ok) << o;
  if (o.ok) {
    EXPECT_EQ(o.bits, bits) << std::hex << "got 0x" << o.bits << ", want 0x" << bits;
  }
}

void ExpectFault(const Outcome& o, int code) {
  EXPECT_FALSE(o.ok) << o;
  EXPECT_EQ(o.code, code) << o;
}

// --- Raw x87 primitives ---------------------------------------------------

TEST(X87, OperandOrder) {
  // Each row would give a different value with the operands swapped.
  struct Row {
    const char* name;
    Extended (*op)();
    uint64_t bits;
  };
  const Row rows[] = {
      {"Sub(5, 3) = 2", [] { return x87::Sub(5.0L, 3.0L); }, 0x4000000000000000},
      {"Sub(3, 5) = -2", [] { return x87::Sub(3.0L, 5.0L); }, 0xC000000000000000},
      {"Div(3, 6) = 0.5", [] { return x87::Div(3.0L, 6.0L); }, 0x3FE0000000000000},
      {"Div(6, 3) = 2", [] { return x87::Div(6.0L, 3.0L); }, 0x4000000000000000},
      {"Atan2(1, 0) = pi/2", [] { return x87::Atan2(1.0L, 0.0L); }, 0x3FF921FB54442D18},
      {"Atan2(0, -1) = pi", [] { return x87::Atan2(0.0L, -1.0L); }, 0x400921FB54442D18},
      {"Atan2(-1, -1) = -3pi/4", [] { return x87::Atan2(-1.0L, -1.0L); }, 0xC002D97C7F3321D2},
      {"Atan2(1, 1) = pi/4", [] { return x87::Atan2(1.0L, 1.0L); }, 0x3FE921FB54442D18},
      {"Yl2x(3, 8) = 3 log2 8 = 9", [] { return x87::Yl2x(3.0L, 8.0L); }, 0x4022000000000000},
      {"Yl2x(8, 2) = 8 log2 2 = 8", [] { return x87::Yl2x(8.0L, 2.0L); }, 0x4020000000000000},
      {"Scale(3, 2) = 12", [] { return x87::Scale(3.0L, 2.0L); }, 0x4028000000000000},
      {"Scale(1, 2.75) = 4", [] { return x87::Scale(1.0L, 2.75L); }, 0x4010000000000000},
      {"Scale(1, -2.75) = 0.25", [] { return x87::Scale(1.0L, -2.75L); }, 0x3FD0000000000000},
      {"F2xm1(-1) = -0.5", [] { return x87::F2xm1(-1.0L); }, 0xBFE0000000000000},
      {"Sqrt(2)", [] { return x87::Sqrt(2.0L); }, 0x3FF6A09E667F3BCD},
      {"Tan(0.25 pi) = 1", [] { return x87::Tan(x87::Div(Ext(0xC90FDAA22168C235, 0x4000), 4.0L)); },
       0x3FF0000000000000},
      {"RoundToIntegral(2.5) = 2", [] { return x87::RoundToIntegral(2.5L); }, 0x4000000000000000},
      {"Ln2 * Log2E = 1", [] { return x87::Mul(x87::Ln2(), x87::Log2E()); }, 0x3FF0000000000000},
  };
  HostControlWordScope host(kDefault);
  for (const Row& row : rows) EXPECT_EQ(Stored(row.op()), row.bits) << row.name;
}

TEST(X87, StoreRealRoundsInTheLoadedMode) {
  struct Row {
    uint64_t significand;  // of an extended value with exponent 0 (in [1, 2))
    uint16_t cw;
    uint64_t bits;
  };
  const Row rows[] = {
      // clang-format off
      {0x8000000000000401, kDefault, 0x3FF0000000000001},     // 1 + 2^-53 + 2^-63: above the tie
      {0x8000000000000400, kDefault, 0x3FF0000000000000},     // 1 + 2^-53: tie, to even (down)
      {0x8000000000000C00, kDefault, 0x3FF0000000000002},     // 1 + 3 * 2^-53: tie, to even (up)
      {0x8000000000000401, kTowardZero, 0x3FF0000000000000},
      {0x8000000000000401, kDown, 0x3FF0000000000000},
      {0x8000000000000001, kUp, 0x3FF0000000000001},
      // clang-format on
  };
  for (const Row& row : rows) {
    HostControlWordScope host(row.cw);
    EXPECT_EQ(Stored(Ext(row.significand, 0x3FFF)), row.bits) << std::hex << row.significand << " " << row.cw;
  }
  HostControlWordScope host(kDefault);
  EXPECT_EQ(Stored(-Ext(0x8000000000000001, 0x3FFF)), 0xBFF0000000000000u);
  {
    HostControlWordScope down(kDown);
    EXPECT_EQ(Stored(-Ext(0x8000000000000001, 0x3FFF)), 0xBFF0000000000001u);
  }
}

TEST(X87, CompareHelpersGiveTheOrderAndTheirFlags) {
  using x87::Order;
  struct Row {
    const char* name;
    Extended a, b;
    Order order;
    bool orderedRaisesInvalid, unorderedRaisesInvalid;
  };
  const Row rows[] = {
      {"1 < 2", 1.0L, 2.0L, Order::Less, false, false},
      {"2 > 1", 2.0L, 1.0L, Order::Greater, false, false},
      {"1 = 1", 1.0L, 1.0L, Order::Equal, false, false},
      {"-0 = 0", -0.0L, 0.0L, Order::Equal, false, false},
      {"-inf < 1", -ExtInf(), 1.0L, Order::Less, false, false},
      {"quiet NaN, 1", ExtQuietNaN(), 1.0L, Order::Unordered, true, false},
      {"1, quiet NaN", 1.0L, ExtQuietNaN(), Order::Unordered, true, false},
      {"signalling NaN, 1", ExtSignallingNaN(), 1.0L, Order::Unordered, true, true},
  };
  HostControlWordScope host(kDefault);
  for (const Row& row : rows) {
    SetHostControlWord(kDefault);
    EXPECT_EQ(x87::CompareOrdered(row.a, row.b), row.order) << row.name;
    EXPECT_EQ((HostStatusWord() & kIE) != 0, row.orderedRaisesInvalid) << row.name;
    SetHostControlWord(kDefault);
    EXPECT_EQ(x87::CompareUnordered(row.a, row.b), row.order) << row.name;
    EXPECT_EQ((HostStatusWord() & kIE) != 0, row.unorderedRaisesInvalid) << row.name;
  }
}

// --- FPU session: the host's rounding and precision -------------------------

TEST(FpuSession, UsesTheHostsRoundingAndPrecision) {
  struct Row {
    const char* name;
    Op op;
    uint64_t bits[6];  // per word of kWords
  };
  const Row rows[] = {
      {"1/3",
       [](const FpuSession& f, double& r) { f.Store(f.Div(f.Load(kOne), f.Load(kThree)), r); },
       {0x3FD5555555555555, 0x3FD5555555555555, 0x3FD5555560000000, 0x3FD5555555555555, 0x3FD5555555555555,
        0x3FD5555555555556}},
      {"-1/3",
       [](const FpuSession& f, double& r) { f.Store(f.Div(f.Load(kMinusOne), f.Load(kThree)), r); },
       {0xBFD5555555555555, 0xBFD5555555555555, 0xBFD5555560000000, 0xBFD5555555555555, 0xBFD5555555555556,
        0xBFD5555555555555}},
      {"2/3",
       [](const FpuSession& f, double& r) { f.Store(f.Div(f.Load(kTwo), f.Load(kThree)), r); },
       {0x3FE5555555555555, 0x3FE5555555555555, 0x3FE5555560000000, 0x3FE5555555555555, 0x3FE5555555555555,
        0x3FE5555555555556}},
      // Rounded twice under 64-bit precision (to a tie, then to even), once
      // under 53-bit.
      {"1 + (2^-53 + 2^-64)",
       [](const FpuSession& f, double& r) { f.Store(f.Add(f.Load(kOne), Ext(0x8010000000000000, 0x3FFF - 53)), r); },
       {0x3FF0000000000000, 0x3FF0000000000001, 0x3FF0000000000000, 0x3FF0000000000000, 0x3FF0000000000000,
        0x3FF0000000000001}},
      {"sqrt 2",
       [](const FpuSession& f, double& r) { f.Store(f.Sqrt(f.Load(kTwo)), r); },
       {0x3FF6A09E667F3BCD, 0x3FF6A09E667F3BCD, 0x3FF6A09E60000000, 0x3FF6A09E667F3BCC, 0x3FF6A09E667F3BCC,
        0x3FF6A09E667F3BCD}},
  };
  for (const Row& row : rows)
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(testing::Message() << row.name << " under 0x" << std::hex << kWords[i]);
      ExpectResult(RunOp(kWords[i], row.op), row.bits[i]);
    }
}

// --- FPU session: exceptions -----------------------------------------------

TEST(FpuSession, ExceptionsGiveTheDefaultResultOrTheirErrorObject) {
  struct Row {
    const char* name;
    Op op;
    uint64_t masked;  // result under kDefault
    uint16_t cw;      // a word that unmasks the exception
    int code;
    const char* message;
  };
  const Row rows[] = {
      {"sqrt(-1)", [](const FpuSession& f, double& r) { f.Store(f.Sqrt(f.Load(kMinusOne)), r); }, kDefaultNaN,
       kTrapping, 11, "Invalid floating point operation"},
      {"0 * inf", [](const FpuSession& f, double& r) { f.Store(f.Mul(f.Load(kZero), f.Load(kInf)), r); }, kDefaultNaN,
       kTrapping, 11, "Invalid floating point operation"},
      {"ordered compare of a NaN",
       [](const FpuSession& f, double& r) {
         f.CompareOrdered(f.Load(kNaN), f.Load(kOne));
         CopyReal(r, kOne);
       },
       0x3FF0000000000000, kTrapping, 11, "Invalid floating point operation"},
      {"integer store of a NaN",
       [](const FpuSession& f, double& r) { SetRealBits(r, static_cast<uint64_t>(f.StoreInt64(f.Load(kNaN)))); },
       0x8000000000000000, kTrapping, 11, "Invalid floating point operation"},
      {"1/0", [](const FpuSession& f, double& r) { f.Store(f.Div(f.Load(kOne), f.Load(kZero)), r); }, kPlusInf,
       kTrapping, 12, "Division by zero"},
      {"2^16000 * 2^16000 (extended overflow)",
       [](const FpuSession& f, double& r) { f.Store(f.Mul(Pow2(16000), Pow2(16000)), r); }, kPlusInf, kTrapping, 13,
       "Floating point overflow"},
      {"2^1080 stored", [](const FpuSession& f, double& r) { f.Store(Pow2(1080), r); }, kPlusInf, kTrapping, 13,
       "Floating point overflow"},
      {"2^-1080 stored (inexact tiny)", [](const FpuSession& f, double& r) { f.Store(Pow2(-1080), r); }, 0,
       kUnderflowTraps, 14, "Floating point underflow"},
      // Masked, an exact tiny result raises no underflow; the caller's
      // unmasked word faults on it all the same.
      {"2^-1074 stored (exact tiny)", [](const FpuSession& f, double& r) { f.Store(Pow2(-1074), r); }, 1,
       kUnderflowTraps, 14, "Floating point underflow"},
      {"2^-16000 * 2^-445 (exact extended denormal)",
       [](const FpuSession& f, double& r) { f.Store(f.Mul(f.Mul(Pow2(-16000), Pow2(-445)), Pow2(16000)), r); },
       0x2420000000000000, kUnderflowTraps, 14, "Floating point underflow"},
      {"load of a denormal", [](const FpuSession& f, double& r) { f.Store(f.Load(kSmallestDenormal), r); }, 1,
       kDenormalTraps, 14, "Floating point underflow"},
      {"1/3 (inexact)", [](const FpuSession& f, double& r) { f.Store(f.Div(f.Load(kOne), f.Load(kThree)), r); },
       0x3FD5555555555555, kPrecisionTraps, 11, "Invalid floating point operation"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectResult(RunOp(kDefault, row.op), row.masked);
    Outcome o = RunOp(row.cw, row.op);
    ExpectFault(o, row.code);
    EXPECT_EQ(o.message, row.message);
  }
}

TEST(FpuSession, FirstUnmaskedFlagInOrderWins) {
  // Raw operations leave several flags up before one check; the first in the
  // order invalid, denormal, zero-divide, overflow, underflow, precision that
  // the word unmasks decides the error.
  struct Row {
    const char* name;
    void (*raise)();
    uint16_t cw;
    int code;
  };
  auto denormalZeroDivideInvalid = [] {
    x87::Div(1.0L, ExtDenormal());  // denormal operand
    x87::Div(1.0L, 0.0L);           // zero divide
    x87::Mul(0.0L, ExtInf());       // invalid
  };
  auto overflowPrecision = [] { x87::StoreReal(Pow2(1080)); };
  auto underflowPrecision = [] { x87::StoreReal(Pow2(-1080)); };
  auto overflowUnderflow = [] {
    x87::Mul(Pow2(-16000), Pow2(-1000));
    x87::Mul(Pow2(16000), Pow2(16000));
  };
  const Row rows[] = {
      {"invalid before denormal and zero-divide", denormalZeroDivideInvalid, 0x0360, 11},
      {"denormal before zero-divide", denormalZeroDivideInvalid, 0x0361, 14},
      {"zero-divide alone unmasked", denormalZeroDivideInvalid, 0x0363, 12},
      {"overflow before precision", overflowPrecision, 0x0357, 13},
      {"precision alone unmasked", overflowPrecision, kPrecisionTraps, 11},
      {"underflow before precision", underflowPrecision, 0x034F, 14},
      {"overflow before underflow", overflowUnderflow, 0x0367, 13},
  };
  for (const Row& row : rows) {
    HostControlWordScope host(row.cw);
    Armed a = RunArmed([&](FpuSession& fpu) {
      row.raise();
      fpu.Check();
    });
    EXPECT_EQ(a.code, row.code) << row.name;
  }
}

TEST(FpuSession, ErrorObjectsOfTheProgramsOwnFaults) {
  const struct {
    uint8_t code;
    const char* message;
  } rows[] = {
      {errIntegerDivide, "Division by zero"},
      {errRangeCheck, "Range check error"},
      {errSyntax, ""},
      {errNoData, ""},
  };
  for (const auto& row : rows) {
    try {
      RaiseError(row.code);
      ADD_FAILURE() << "no error raised";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Code(), row.code);
      EXPECT_STREQ(e.Message(), row.message);
    }
  }
}

// --- FPU session: what the host sees afterwards ------------------------------

// Runs op under a session on a host word whose own flags are hostFlags (raised
// by the host before the call), and reports the control and status words the
// host finds afterwards.
struct HostAfter {
  uint16_t cwLoaded;  // the word as the host reads it back after loading
  uint16_t cw;
  uint16_t sw;
  int code;  // -1 when the operation completed
};

HostAfter RunOnHost(uint16_t cw, void (*hostRaise)(), Op op) {
  HostAfter after{};
  SetHostControlWord(cw);
  after.cwLoaded = HostControlWord();
  if (hostRaise) hostRaise();
  double r;
  after.code = RunArmed([&](FpuSession& fpu) { op(fpu, r); }).code;
  after.cw = HostControlWord();
  after.sw = HostStatusWord();
  // A pending exception would trap here, at the host's next x87 instruction.
  asm volatile("fwait");
  double d;
  x87::StoreReal(x87::Add(x87::LoadReal(kOne), x87::LoadReal(kTwo)), d);
  SetHostControlWord(kDefault);
  return after;
}

TEST(FpuSession, HostKeepsItsWordAndGetsTheMaskedFlags) {
  auto hostInexact = [] { x87::StoreReal(x87::Div(x87::LoadReal(kOne), x87::LoadReal(kThree))); };
  struct Row {
    const char* name;
    uint16_t cw;
    void (*hostRaise)();
    Op op;
    int code;
    uint16_t flags;  // status flags the host finds afterwards
  };
  const Row rows[] = {
      {"masked underflow added to the host's precision flag", kTrapping, hostInexact,
       [](const FpuSession& f, double& r) { f.Store(Pow2(-1080), r); }, -1, kPE | kUE},
      {"fault: the unmasked flag is cleared, the masked ones stay", kTrapping, hostInexact,
       [](const FpuSession& f, double& r) {
         f.Store(Pow2(-1080), r);
         f.Store(f.Div(f.Load(kOne), f.Load(kZero)), r);
       },
       12, kPE | kUE},
      {"invalid fault", kTrapping, nullptr,
       [](const FpuSession& f, double& r) { f.Store(f.Sqrt(f.Load(kMinusOne)), r); }, 11, 0},
      {"overflow fault (overflow and precision raised together)", kTrapping, nullptr,
       [](const FpuSession& f, double& r) { f.Store(Pow2(1080), r); }, 13, kPE},
      {"exact tiny store fault", kUnderflowTraps, nullptr,
       [](const FpuSession& f, double& r) { f.Store(Pow2(-1074), r); }, 14, 0},
      {"denormal fault", kDenormalTraps, nullptr,
       [](const FpuSession& f, double& r) { f.Store(f.Load(kSmallestDenormal), r); }, 14, 0},
      {"precision fault", kPrecisionTraps, nullptr,
       [](const FpuSession& f, double& r) { f.Store(f.Div(f.Load(kOne), f.Load(kThree)), r); }, 11, 0},
      {"24-bit precision, toward zero", 0x0C7F, nullptr,
       [](const FpuSession& f, double& r) { f.Store(f.Div(f.Load(kOne), f.Load(kThree)), r); }, -1, kPE},
      {"everything unmasked, exact work", 0x0000, nullptr,
       [](const FpuSession& f, double& r) { f.Store(f.Add(f.Load(kOne), f.Load(kTwo)), r); }, -1, 0},
      {"everything unmasked, inexact work", 0x0000, nullptr,
       [](const FpuSession& f, double& r) { f.Store(f.Div(f.Load(kOne), f.Load(kThree)), r); }, 11, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HostAfter after = RunOnHost(row.cw, row.hostRaise, row.op);
    EXPECT_EQ(after.code, row.code);
    EXPECT_EQ(after.cw, after.cwLoaded) << std::hex << after.cw;
    EXPECT_EQ(after.sw & 0x3F, row.flags) << std::hex << after.sw;
    EXPECT_EQ(after.sw & kSummary, 0) << std::hex << after.sw;
  }
}

TEST(FpuSession, BitSixReadsBackSet) {
  HostControlWordScope host(kTrapping);
  EXPECT_EQ(HostControlWord(), 0x1372);
  { FpuSession fpu(NoFailureExpected()); }
  EXPECT_EQ(HostControlWord(), 0x1372);
}

TEST(FpuSession, MasksEverythingWhileItRuns) {
  HostControlWordScope host(kTrapping);
  FpuSession fpu(NoFailureExpected());
  EXPECT_EQ(x87::ControlWord(), 0x137F);
  EXPECT_EQ(fpu.CallerControlWord(), 0x1372);
}

TEST(FpuSession, LeftoverUnmaskedFlagIsNotLeftPending) {
  // A flag raised by an instruction the session did not check (as a double
  // moved through st(0) flags a denormal) must not trap in the host.
  HostAfter after = RunOnHost(kDenormalTraps, nullptr, [](const FpuSession&, double& r) {
    x87::StoreReal(x87::LoadReal(kSmallestDenormal), r);
  });
  EXPECT_EQ(after.code, -1);
  EXPECT_EQ(after.cw, after.cwLoaded);
  EXPECT_EQ(after.sw & (kDE | kSummary), 0) << std::hex << after.sw;
}

TEST(FpuSession, HostCallLeavesNothingPendingForTheHostCode) {
  HostControlWordScope host(kDenormalTraps);
  FpuSession fpu(NoFailureExpected());
  double r;
  x87::StoreReal(x87::LoadReal(kSmallestDenormal), r);  // unchecked: the denormal flag stays up
  FpuSession::HostCall call(fpu);
  EXPECT_EQ(HostStatusWord() & (kDE | kSummary), 0);
  asm volatile("fwait");  // would trap on a pending exception
}

TEST(FpuSession, FaultCaughtInsideTheSessionIsNotRaisedAgain) {
  HostControlWordScope host(kTrapping);
  double r;
  Armed a = RunArmed([&](FpuSession& fpu) { fpu.Store(fpu.Div(fpu.Load(kOne), fpu.Load(kZero)), r); });
  EXPECT_EQ(a.code, errZeroDivide);
  EXPECT_STREQ(a.reason, "Division by zero");
  a = RunArmed([&](FpuSession& fpu) {
    fpu.Store(fpu.Add(fpu.Load(kOne), fpu.Load(kTwo)), r);  // checks the flags again
  });
  EXPECT_FALSE(a.Failed());
  EXPECT_EQ(RealBits(r), 0x4008000000000000u);
}

TEST(FpuSession, HostCallRunsUnderTheHostsWord) {
  HostControlWordScope host(kTrapping);
  Armed a = RunArmed([](FpuSession& fpu) {
    {
      FpuSession::HostCall call(fpu);
      EXPECT_EQ(x87::ControlWord(), 0x1372);
    }
    EXPECT_EQ(x87::ControlWord(), 0x137F);
    double r;
    fpu.Store(fpu.Div(fpu.Load(kOne), fpu.Load(kZero)), r);  // still checked
  });
  EXPECT_EQ(a.code, 12);
  EXPECT_EQ(HostControlWord(), 0x1372);
  EXPECT_EQ(HostStatusWord() & (kZE | kSummary), 0);
}

TEST(FpuSession, HostCallTakesAWordTheHostCodeLoads) {
  // Code called out of the session that loads its own word changes the
  // thread's settings from then on, as it would without the library.
  HostControlWordScope host(kTrapping);
  double r = 0;
  {
    FpuSession fpu(NoFailureExpected());
    {
      FpuSession::HostCall call(fpu);
      x87::LoadControlWord(kDefault);
    }
    EXPECT_EQ(x87::ControlWord(), kDefault);
    fpu.Store(fpu.Div(fpu.Load(kOne), fpu.Load(kZero)), r);  // masked now
  }
  EXPECT_EQ(RealBits(r), kPlusInf);
  EXPECT_EQ(HostControlWord(), kDefault);
}

// A flag up that the caller's word unmasks, left by a host that raised it
// under a masked word and unmasked it without clearing it: any waiting x87
// instruction would trap. The session must find it without waiting, clear
// it, and fail with its fault, leaving the host's word and its masked flags.
struct PendingRow {
  const char* name;
  void (*raise)();
  uint16_t cw;        // loaded over the raised flag
  int code;           // the fault of the pending flag
  uint16_t maskedUp;  // raised flags the word masks: they stay up
};
const PendingRow kPendingRows[] = {
    {"invalid", [] { x87::StoreReal(x87::Sqrt(x87::LoadReal(kMinusOne))); }, kTrapping, errInvalidOp, 0},
    {"zero-divide", [] { x87::StoreReal(x87::Div(x87::LoadReal(kOne), x87::LoadReal(kZero))); }, kTrapping,
     errZeroDivide, 0},
    {"overflow", [] { x87::StoreReal(x87::Mul(Pow2(16000), Pow2(16000))); }, kTrapping, errOverflow, kPE},
    {"underflow, exact mode", [] { x87::StoreReal(Pow2(-1080)); }, 0x1322, errUnderflow, kPE},
};

// Raises row's flag under the default word and loads row's word over it, as
// a host's own calls do; the summary bit shows the exception pending.
void LeavePending(const PendingRow& row) {
  SetHostControlWord(kDefault);
  row.raise();
  x87::LoadControlWord(row.cw);  // no wait: nothing is pending under the masked word
  ASSERT_NE(HostStatusWord() & kSummary, 0) << row.name;
}

TEST(FpuSession, AFlagTheHostLeftPendingFailsBeforeTheFirstOperation) {
  for (const PendingRow& row : kPendingRows) {
    SCOPED_TRACE(row.name);
    LeavePending(row);
    uint16_t cw = HostControlWord();
    bool ranOn = false;
    for (FpuModeRequest mode : {FpuModeRequest::Fastest, FpuModeRequest::ExactOnly}) {
      Armed a = RunArmed(
          [&](FpuSession& fpu) {
            fpu.FailOnPendingFlag();
            ranOn = true;
          },
          mode);
      EXPECT_EQ(a.code, row.code);
      EXPECT_STREQ(a.reason, "floating-point exception left pending by the host");
      EXPECT_FALSE(ranOn);
      EXPECT_EQ(HostControlWord(), cw);
      EXPECT_EQ(HostStatusWord() & 0xFF, row.maskedUp);
      asm volatile("fwait");  // would trap on a pending exception
      LeavePending(row);
    }
    SetHostControlWord(kDefault);
  }
}

TEST(FpuSession, AHostCallThatUnmasksARaisedFlagFails) {
  for (const PendingRow& row : kPendingRows) {
    SCOPED_TRACE(row.name);
    HostControlWordScope host(kDefault);
    bool after = false;
    Armed a = RunArmed(
        [&](FpuSession& fpu) {
          row.raise();  // masked under the caller's word: a result, not a fault
          fpu.CallHost([&] { x87::LoadControlWord(row.cw); });
          after = true;
        },
        FpuModeRequest::Fastest);
    EXPECT_EQ(a.code, row.code);
    EXPECT_FALSE(after);
    EXPECT_EQ(HostControlWord(), row.cw | 0x40);  // the host code's word stays the caller's
    EXPECT_EQ(HostStatusWord() & 0xFF, row.maskedUp);
    asm volatile("fwait");
  }
}

TEST(FpuSession, HostCallLeavesWhenTheHostCodeThrows) {
  HostControlWordScope host(kTrapping);
  FpuSession fpu(NoFailureExpected());
  try {
    FpuSession::HostCall call(fpu);
    throw 1;
  } catch (int) {
  }
  EXPECT_EQ(x87::ControlWord(), 0x137F);
}

// The fastest mode speculates only for a long text, and only where a masked
// unit flags everything the caller unmasks: it runs 1 / 0 bare and reports
// the flag instead of faulting. Elsewhere a word that unmasks something runs
// guarded (or exact, where asked), and 1 / 0 faults at once.
TEST(FpuSession, SpeculatesOnlyWhereMaskedFlagsTellEverything) {
  constexpr size_t kShort = FpuSession::kGuardedTextLength;
  constexpr size_t kLong = kShort + 1;
  struct Row {
    uint16_t cw;
    FpuModeRequest request;
    size_t textLength;
    bool faults;       // 1 / 0 raises the zero-divide error at once
    bool speculating;  // 1 / 0 runs bare and SpeculationFailed() says so
  };
  const Row rows[] = {
      {kDefault, FpuModeRequest::Fastest, kLong, false, false},
      {kDefault, FpuModeRequest::Guarded, kLong, false, false},  // guarded, with nothing to fail
      {kTrapping, FpuModeRequest::Fastest, kLong, false, true},
      {kTrapping, FpuModeRequest::Fastest, kShort, true, false},
      {kTrapping, FpuModeRequest::Guarded, kLong, true, false},
      {0x037B, FpuModeRequest::Fastest, kLong, false, true},  // zero-divide alone unmasked
      {0x037B, FpuModeRequest::Fastest, kShort, true, false},
      {0x1332, FpuModeRequest::ExactOnly, kShort, true, false},
      {0x1322, FpuModeRequest::Fastest, kLong, true, false},  // underflow unmasked too
      {0x1312, FpuModeRequest::Fastest, kLong, true, false},  // precision unmasked too
      {0x1330, FpuModeRequest::Fastest, kLong, true, false},  // denormal unmasked too
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << row.cw << " request " << static_cast<int>(row.request) << std::dec
                                    << " length " << row.textLength);
    HostControlWordScope host(row.cw);
    bool failed = false;
    Armed a = RunArmed(
        [&](FpuSession& fpu) {
          double r;
          fpu.Store(fpu.Div(fpu.Load(kOne), fpu.Load(kZero)), r);
          failed = fpu.SpeculationFailed();
          if (failed) fpu.Rewind();
        },
        row.request, row.textLength);
    EXPECT_EQ(a.code == errZeroDivide, row.faults);
    EXPECT_EQ(failed, row.speculating);
    // A masked flag stays up for the host; a fault or a rewind leaves none.
    EXPECT_EQ(HostStatusWord() & 0xFF, row.cw == kDefault ? kZE : 0);
  }
}

// Rewind puts back the flags the host had up when the session started, and
// only those.
TEST(FpuSession, RewindRestoresTheStartingFlags) {
  HostControlWordScope host(kTrapping);
  double third;
  x87::StoreReal(x87::Div(1.0L, 3.0L), third);  // precision, masked by the host
  FpuSession fpu(NoFailureExpected(), FpuModeRequest::Fastest);
  double r;
  fpu.Store(fpu.Mul(fpu.Load(kSmallestDenormal), fpu.Load(kZero)), r);  // denormal
  fpu.Store(fpu.Div(fpu.Load(kOne), fpu.Load(kZero)), r);               // zero-divide
  EXPECT_TRUE(fpu.SpeculationFailed());
  EXPECT_EQ(x87::StatusWord() & 0x3F, kPE | kDE | kZE);
  fpu.Rewind();
  EXPECT_EQ(x87::StatusWord() & 0xFF, kPE);
  EXPECT_FALSE(fpu.SpeculationFailed());
}

// Before a call out, a flag already up stops the speculating run; with none
// up the call goes out, and the session is exact from then on.
TEST(FpuSession, HostCallEndsSpeculation) {
  HostControlWordScope host(kTrapping);
  bool ran = false;
  Armed a = RunArmed(
      [&](FpuSession& fpu) {
        double r;
        fpu.Store(fpu.Div(fpu.Load(kOne), fpu.Load(kZero)), r);
        fpu.CallHost([&] { ran = true; });
      },
      FpuModeRequest::Fastest);
  EXPECT_EQ(a.code, kStoppedForReplay);
  EXPECT_FALSE(ran);
  a = RunArmed(
      [&](FpuSession& fpu) {
        fpu.CallHost([&] {
          ran = true;
          EXPECT_EQ(x87::ControlWord(), 0x1372);
        });
        double r;
        fpu.Store(fpu.Div(fpu.Load(kOne), fpu.Load(kZero)), r);
      },
      FpuModeRequest::Fastest);
  EXPECT_TRUE(ran);
  EXPECT_EQ(a.code, errZeroDivide);
}

TEST(FpuSession, TruncRoundsTowardZeroInEveryMode) {
  struct Row {
    Extended x;
    int64_t n;
    uint64_t integral;
  };
  const Row rows[] = {
      {2.5L, 2, 0x4000000000000000},
      {-2.5L, -2, 0xC000000000000000},
      {2.75L, 2, 0x4000000000000000},
      {-2.75L, -2, 0xC000000000000000},
      {0.5L, 0, 0x0000000000000000},
      {-0.5L, 0, 0x8000000000000000},
      {Pow2(62) + 0.5L, int64_t{1} << 62, 0x43D0000000000000},
  };
  for (uint16_t cw : kWords) {
    HostControlWordScope host(cw);
    FpuSession fpu(NoFailureExpected());
    uint16_t before = x87::ControlWord();
    for (const Row& row : rows) {
      EXPECT_EQ(fpu.TruncToInt64(row.x), row.n) << std::hex << cw;
      EXPECT_EQ(Stored(fpu.TruncToIntegral(row.x)), row.integral) << std::hex << cw;
    }
    EXPECT_EQ(x87::ControlWord(), before);
  }
}

TEST(FpuSession, TruncOutOfRangeIsInvalid) {
  ExpectResult(RunOp(kDefault, [](const FpuSession& f, double& r) { SetRealBits(r, f.TruncToInt64(Pow2(63))); }),
               0x8000000000000000);
  ExpectFault(RunOp(kTrapping, [](const FpuSession& f, double& r) { SetRealBits(r, f.TruncToInt64(Pow2(63))); }), 11);
  ExpectFault(
      RunOp(kTrapping, [](const FpuSession& f, double& r) { f.Store(f.TruncToIntegral(ExtSignallingNaN()), r); }), 11);
}

// --- RoundToInt64 ------------------------------------------------------------

TEST(RoundToInt64, RoundsInTheHostsMode) {
  struct Row {
    Extended x;
    uint16_t cw;
    int64_t n;
  };
  const Row rows[] = {
      {2.5L, kDefault, 2},
      {3.5L, kDefault, 4},
      {-2.5L, kDefault, -2},
      {-3.5L, kDefault, -4},
      {0.5L, kDefault, 0},
      {2.5L, kDown, 2},
      {-2.5L, kDown, -3},
      {2.5L, kUp, 3},
      {-2.5L, kUp, -2},
      {-2.75L, kTowardZero, -2},
      {2.5L, kDouble, 2},
      {Pow2(62), kDefault, int64_t{1} << 62},
      {-Pow2(63), kTrapping, INT64_MIN},  // in range: no fault
  };
  for (const Row& row : rows) {
    HostControlWordScope host(row.cw);
    FpuSession fpu(NoFailureExpected());
    EXPECT_EQ(RoundToInt64(fpu, row.x), row.n) << static_cast<double>(row.x) << " 0x" << std::hex << row.cw;
  }
}

TEST(RoundToInt64, NotANumberInfinityAndOutOfRangeAreInvalid) {
  const Extended bad[] = {ExtQuietNaN(), ExtInf(), -ExtInf(), Pow2(63), -Pow2(63) - 2048.0L, Pow2(100)};
  for (Extended x : bad) {
    {
      HostControlWordScope host(kDefault);
      FpuSession fpu(NoFailureExpected());
      EXPECT_EQ(RoundToInt64(fpu, x), INT64_MIN);
    }
    HostControlWordScope host(kTrapping);
    EXPECT_EQ(RunArmed([&](FpuSession& fpu) { RoundToInt64(fpu, x); }).code, 11);
  }
}

// --- ExpReal -----------------------------------------------------------------

TEST(ExpReal, AgreesWithTheLibraryExponential) {
  HostControlWordScope host(kDefault);
  FpuSession fpu(NoFailureExpected());
  for (int i = -60; i <= 60; ++i) {
    double x = i * 0.37;  // test-side arithmetic: the reference
    double r;
    fpu.Store(ExpReal(fpu, fpu.Load(x)), r);
    int64_t ulps = static_cast<int64_t>(RealBits(r) - RealBits(std::exp(x)));
    EXPECT_LE(std::abs(ulps), 1) << x;
  }
}

TEST(ExpReal, FiveStepsInTheHostsPrecisionAndMode) {
  // Under 24-bit precision each step's rounding shows in the result: t and
  // f are rounded to 24 bits, n follows the rounding mode, and r is rounded
  // to 24 bits before the exact scaling.
  constexpr uint16_t words[5] = {kSingle, 0x047F, 0x087F, 0x0C7F, kDefault};  // near, down, up, zero
  struct Row {
    double x;
    uint64_t bits[5];
  };
  const Row rows[] = {
      {-0.4, {0x3FE5734300000000, 0x3FE57342E0000000, 0x3FE5734320000000, 0x3FE5734300000000, 0x3FE57343067270EE}},
      {0.3, {0x3FF5990580000000, 0x3FF5990580000000, 0x3FF59905A0000000, 0x3FF5990580000000, 0x3FF599058C8C1A96}},
      {2.5, {0x40285D6FE0000000, 0x40285D6F80000000, 0x40285D6FE0000000, 0x40285D6F80000000, 0x40285D6FD931E0BB}},
      {-7.25, {0x3F47455F80000000, 0x3F47455F60000000, 0x3F474560A0000000, 0x3F47456080000000, 0x3F47455FE323FAFD}},
      {10, {0x40D5829DE0000000, 0x40D5829CE0000000, 0x40D5829DE0000000, 0x40D5829CE0000000, 0x40D5829DCF950560}},
  };
  for (const Row& row : rows)
    for (int i = 0; i < 5; ++i) {
      HostControlWordScope host(words[i]);
      FpuSession fpu(NoFailureExpected());
      double r;
      fpu.Store(ExpReal(fpu, fpu.Load(row.x)), r);
      EXPECT_EQ(RealBits(r), row.bits[i]) << row.x << " under 0x" << std::hex << words[i] << ": 0x" << RealBits(r);
    }
}

TEST(ExpReal, SpecialArguments) {
  struct Row {
    const char* name;
    Op op;
    uint64_t masked;
    int trappingCode;  // under kTrapping; -1: the same result, no fault
  };
  const Row rows[] = {
      {"e^0", [](const FpuSession& f, double& r) { f.Store(ExpReal(f, f.Load(kZero)), r); }, 0x3FF0000000000000, -1},
      {"e^1", [](const FpuSession& f, double& r) { f.Store(ExpReal(f, f.Load(kOne)), r); }, 0x4005BF0A8B145769, -1},
      // inf - inf in the third step
      {"e^inf", [](const FpuSession& f, double& r) { f.Store(ExpReal(f, f.Load(kInf)), r); }, kDefaultNaN, 11},
      {"e^-inf", [](const FpuSession& f, double& r) { f.Store(ExpReal(f, -f.Load(kInf)), r); }, kDefaultNaN, 11},
      {"e^NaN", [](const FpuSession& f, double& r) { f.Store(ExpReal(f, f.Load(kNaN)), r); }, kQuietNaN, -1},
      {"e^1000 (overflow on store)", [](const FpuSession& f, double& r) { f.Store(ExpReal(f, 1000.0L), r); }, kPlusInf,
       13},
      {"e^-1000 (masked underflow)", [](const FpuSession& f, double& r) { f.Store(ExpReal(f, -1000.0L), r); }, 0, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectResult(RunOp(kDefault, row.op), row.masked);
    if (row.trappingCode < 0)
      ExpectResult(RunOp(kTrapping, row.op), row.masked);
    else
      ExpectFault(RunOp(kTrapping, row.op), row.trappingCode);
  }
}

// --- IntegerPower ------------------------------------------------------------

TEST(IntegerPower, Table) {
  struct Row {
    const char* name;
    Op op;
    uint64_t masked;
    uint16_t cw;  // a word under which the row faults, or 0
    int code;
  };
  const Row rows[] = {
      // n = 0 divides nothing, whatever x is.
      {"0^0", [](const FpuSession& f, double& r) { f.Store(IntegerPower(f, 0.0L, 0), r); }, 0x3FF0000000000000, 0, 0},
      {"inf^0", [](const FpuSession& f, double& r) { f.Store(IntegerPower(f, ExtInf(), 0), r); }, 0x3FF0000000000000, 0,
       0},
      {"2^10", [](const FpuSession& f, double& r) { f.Store(IntegerPower(f, 2.0L, 10), r); }, 0x4090000000000000, 0, 0},
      {"2^-2", [](const FpuSession& f, double& r) { f.Store(IntegerPower(f, 2.0L, -2), r); }, 0x3FD0000000000000, 0, 0},
      {"(-2)^3", [](const FpuSession& f, double& r) { f.Store(IntegerPower(f, -2.0L, 3), r); }, 0xC020000000000000, 0,
       0},
      {"0^-1", [](const FpuSession& f, double& r) { f.Store(IntegerPower(f, 0.0L, -1), r); }, kPlusInf, kTrapping, 12},
      {"1^INT32_MIN", [](const FpuSession& f, double& r) { f.Store(IntegerPower(f, 1.0L, INT32_MIN), r); },
       0x3FF0000000000000, 0, 0},
      {"(-1)^INT32_MIN", [](const FpuSession& f, double& r) { f.Store(IntegerPower(f, -1.0L, INT32_MIN), r); },
       0x3FF0000000000000, 0, 0},
      {"(-1)^INT32_MAX", [](const FpuSession& f, double& r) { f.Store(IntegerPower(f, -1.0L, INT32_MAX), r); },
       0xBFF0000000000000, 0, 0},
      {"2^INT32_MIN", [](const FpuSession& f, double& r) { f.Store(IntegerPower(f, 2.0L, INT32_MIN), r); }, 0,
       kUnderflowTraps, 14},
      {"0.5^1074 (exact tiny when stored)",
       [](const FpuSession& f, double& r) { f.Store(IntegerPower(f, 0.5L, 1074), r); }, 1, kUnderflowTraps, 14},
      {"10^400", [](const FpuSession& f, double& r) { f.Store(IntegerPower(f, 10.0L, 400), r); }, kPlusInf, kTrapping,
       13},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ExpectResult(RunOp(kDefault, row.op), row.masked);
    if (row.cw)
      ExpectFault(RunOp(row.cw, row.op), row.code);
    else
      ExpectResult(RunOp(kTrapping, row.op), row.masked);
  }
}

TEST(IntegerPower, RoundsEachStepInTheHostsPrecision) {
  // 10^-5: 1/10, then squarings and products, each rounded.
  const uint64_t bits[6] = {0x3EE4F8B588E368F1, 0x3EE4F8B588E368F4, 0x3EE4F8B5C0000000,
                            0x3EE4F8B588E368F0, 0x3EE4F8B588E368F0, 0x3EE4F8B588E368F1};
  for (int i = 0; i < 6; ++i)
    ExpectResult(RunOp(kWords[i], [](const FpuSession& f, double& r) { f.Store(IntegerPower(f, 10.0L, -5), r); }),
                 bits[i]);
}

// --- TextToReal and TextToInt -------------------------------------------------

TEST(TextToReal, Table) {
  struct Row {
    const char* text;
    uint64_t bits[6];  // per word of kWords
  };
  const Row rows[] = {
      // clang-format off
      {"0.3", {0x3FD3333333333334, 0x3FD3333333333334, 0x3FD3333340000000, 0x3FD3333333333332, 0x3FD3333333333332, 0x3FD3333333333334}},
      {"3.14159", {0x400921F9F01B866F, 0x400921F9F01B866F, 0x400921F9C0000000, 0x400921F9F01B866B, 0x400921F9F01B866B, 0x400921F9F01B8670}},
      {"0.7", {0x3FE6666666666667, 0x3FE6666666666667, 0x3FE6666660000000, 0x3FE6666666666665, 0x3FE6666666666665, 0x3FE6666666666667}},
      {"0.1", {0x3FB999999999999A, 0x3FB999999999999A, 0x3FB99999A0000000, 0x3FB9999999999999, 0x3FB9999999999999, 0x3FB999999999999A}},
      {"-2.5", {0xC004000000000000, 0xC004000000000000, 0xC004000000000000, 0xC003FFFFFFFFFFFF, 0xC003FFFFFFFFFFFF, 0xC004000000000001}},
      {"1.5e3", {0x4097700000000000, 0x4097700000000000, 0x4097700000000000, 0x40976FFFFFFFFFFF, 0x40976FFFFFFFFFFF, 0x4097700000000001}},
      {"1.5E3", {0x4097700000000000, 0x4097700000000000, 0x4097700000000000, 0x40976FFFFFFFFFFF, 0x40976FFFFFFFFFFF, 0x4097700000000001}},
      {"1e-5", {0x3EE4F8B588E368F1, 0x3EE4F8B588E368F4, 0x3EE4F8B5C0000000, 0x3EE4F8B588E368F0, 0x3EE4F8B588E368F0, 0x3EE4F8B588E368F1}},
      {"2.5E-3", {0x3F647AE147AE147B, 0x3F647AE147AE147C, 0x3F647AE160000000, 0x3F647AE147AE1479, 0x3F647AE147AE1479, 0x3F647AE147AE147C}},
      {"123.456e-7", {0x3EE9E3FE580F5495, 0x3EE9E3FE580F549A, 0x3EE9E3FEA0000000, 0x3EE9E3FE580F5492, 0x3EE9E3FE580F5492, 0x3EE9E3FE580F5496}},
      {"-0.5e1", {0xC014000000000000, 0xC014000000000000, 0xC014000000000000, 0xC013FFFFFFFFFFFF, 0xC013FFFFFFFFFFFF, 0xC014000000000002}},
      {"0.000001", {0x3EB0C6F7A0B5ED8E, 0x3EB0C6F7A0B5ED8E, 0x3EB0C6F780000000, 0x3EB0C6F7A0B5ED8C, 0x3EB0C6F7A0B5ED8C, 0x3EB0C6F7A0B5ED90}},
      {"4294967296.0", {0x41F0000000000000, 0x41F0000000000000, 0x41EFFFFFE0000000, 0x41F0000000000000, 0x41F0000000000000, 0x41F0000000000000}},
      {"9007199254740993", {0x4340000000000000, 0x4340000000000000, 0x433FFFFFE0000000, 0x4340000000000000, 0x4340000000000000, 0x4340000000000001}},
      // Long digit strings: each v * 10 + code - 48 is rounded, left to right.
      {"123456789012345678901234567890", {0x45F8EE90FF6C373D, 0x45F8EE90FF6C373D, 0x45F8EE9160000000, 0x45F8EE90FF6C3735, 0x45F8EE90FF6C3735, 0x45F8EE90FF6C3746}},
      {"16777219", {0x4170000030000000, 0x4170000030000000, 0x4170000040000000, 0x4170000030000000, 0x4170000030000000, 0x4170000030000000}},
      {"33554435.5", {0x418000001C000000, 0x418000001C000000, 0x4180000020000000, 0x418000001BFFFFFF, 0x418000001BFFFFFF, 0x418000001C000001}},
      {"1e22", {0x4480F0CF064DD592, 0x4480F0CF064DD592, 0x4480F0CF00000000, 0x4480F0CF064DD592, 0x4480F0CF064DD592, 0x4480F0CF064DD592}},
      {"1e-320", {0x00000000000007E8, 0x00000000000007E8, 0x00000000000007E8, 0x00000000000007E8, 0x00000000000007E8, 0x00000000000007E9}},
      // A second point ends the scan; other characters are skipped; a
      // leading "+" is one of them.
      {"1.2.3", {0x3FF3333333333333, 0x3FF3333333333333, 0x3FF3333340000000, 0x3FF3333333333333, 0x3FF3333333333333, 0x3FF3333333333334}},
      {"+5", {0x4014000000000000, 0x4014000000000000, 0x4014000000000000, 0x4014000000000000, 0x4014000000000000, 0x4014000000000000}},
      {"1a2", {0x4028000000000000, 0x4028000000000000, 0x4028000000000000, 0x4028000000000000, 0x4028000000000000, 0x4028000000000000}},
      // The exponent is TextToInt of the rest: it stops at a non-digit, and
      // an empty one is 0.
      {"12e2x5", {0x4092C00000000000, 0x4092C00000000000, 0x4092C00000000000, 0x4092C00000000000, 0x4092C00000000000, 0x4092C00000000000}},
      {"1e", {0x3FF0000000000000, 0x3FF0000000000000, 0x3FF0000000000000, 0x3FF0000000000000, 0x3FF0000000000000, 0x3FF0000000000000}},
      {"1e+2", {0x4059000000000000, 0x4059000000000000, 0x4059000000000000, 0x4059000000000000, 0x4059000000000000, 0x4059000000000000}},
      {"", {0, 0, 0, 0, 0, 0}},
      {"-", {0x8000000000000000, 0x8000000000000000, 0x8000000000000000, 0x8000000000000000, 0x8000000000000000, 0x8000000000000000}},
      // clang-format on
  };
  for (const Row& row : rows)
    for (int i = 0; i < 6; ++i) {
      SCOPED_TRACE(testing::Message() << "\"" << row.text << "\" under 0x" << std::hex << kWords[i]);
      HostControlWordScope host(kWords[i]);
      FpuSession fpu(NoFailureExpected());
      double r;
      TextToReal(fpu, row.text, r);
      EXPECT_EQ(RealBits(r), row.bits[i]) << std::hex << RealBits(r);
    }
}

TEST(TextToReal, NumericFaults) {
  struct Case {
    const char* text;
    uint16_t cw;
    bool ok;
    uint64_t bits;
    int code;
  };
  const Case cases[] = {
      // clang-format off
      {"1e400", kDefault, true, kPlusInf, 0},
      {"1e400", kTrapping, false, 0, 13},
      {"1e-400", kDefault, true, 0, 0},
      {"1e-400", kTrapping, true, 0, 0},
      {"1e-400", kUnderflowTraps, false, 0, 14},
      {"1e-320", kUnderflowTraps, false, 0, 14},
      {"1e5000", kDefault, true, kPlusInf, 0},  // 10^5000 overflows the extended format
      {"1e5000", kTrapping, false, 0, 13},
      {"0e5000", kDefault, true, kDefaultNaN, 0},  // 0 * inf
      {"0e5000", kTrapping, false, 0, 13},         // the overflow comes first
      // clang-format on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " under 0x" << std::hex << c.cw);
    HostControlWordScope host(c.cw);
    double r;
    Armed a = RunArmed([&](FpuSession& fpu) { TextToReal(fpu, c.text, r); });
    Outcome o = a.Failed() ? Outcome{false, 0, a.code, a.reason} : Outcome{true, RealBits(r), 0, ""};
    if (c.ok)
      ExpectResult(o, c.bits);
    else
      ExpectFault(o, c.code);
  }
}

TEST(TextToInt, WrapsModulo2To32) {
  struct Row {
    const char* text;
    int32_t n;
  };
  const Row rows[] = {
      {"0", 0},
      {"2147483647", 2147483647},
      {"2147483648", INT32_MIN},
      {"4294967296", 0},
      {"4294967297", 1},
      {"10000000000", 1410065408},
      {"-2147483648", INT32_MIN},
      {"-4294967295", 1},
      {"-5", -5},
      {"+7", 7},
      {"12ab3", 12},  // stops at the first non-digit
      {" 12", 0},     // blanks are not skipped
      {"--1", 0},
      {"+", 0},
      {"", 0},
  };
  for (const Row& row : rows) EXPECT_EQ(TextToInt(row.text), row.n) << "\"" << row.text << "\"";
}

}  // namespace
}  // namespace zemath
