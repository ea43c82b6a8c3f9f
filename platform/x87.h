// Raw x87 instructions as inline assembly, one small function each.
// The compiler can neither fold them at build time nor swap in a library call,
// and each works on the 80-bit registers under whatever control word is loaded.
// The FPU session (fpu.h) decides what a raised exception flag means for the
// evaluation.
//
// Each instruction that can raise an exception flag comes in up to two forms:
//   - the masked form (namespace x87), for a unit that masks every exception,
//     where a raised flag only stays set;
//   - the guarded form (namespace x87::guarded), for the caller's own word,
//     where a flag the word unmasks traps at the next waiting x87
//     instruction. The status is read without waiting right after the
//     instruction, in the same statement; a flag the word unmasks found up
//     leaves the statement at once for the session's failure road
//     (zemath_guard_failed, which never returns), before any instruction of
//     the compiler's can meet it. An instruction that faults leaves the
//     register stack as it was before it (a pop not done, a push not done),
//     so nothing after it may touch the stack either: the failure road
//     empties it.
// Every raising instruction is labelled with its road (__zex87_masked_N,
// __zex87_guarded_N, or __zex87_exact_REASON_N for one that cannot raise here
// for a reason the code beside it proves), a local symbol that costs nothing
// at run time. A test reads the labels from the disassembly of the library's
// objects: any raising x87 instruction that carries none is the compiler's,
// and fails it.
#pragma once

#include <cfloat>
#include <cstdint>

#include "zemath.h"  // ZEMATH_STR: a symbol's name as the assembler spells it

namespace zemath {

// The x87 80-bit format on both targets: 64-bit significand, 15-bit exponent.
using Extended = long double;
static_assert(LDBL_MANT_DIG == 64, "long double must be the x87 extended format");

namespace x87 {

// The label of a raising instruction, by road (see above).
#define ZE_X87_ROAD(road) "__zex87_" road "_%=:\n\t"
#define ZE_X87_MASKED ZE_X87_ROAD("masked")

// The failure road of a guarded instruction: the session's address as the
// one argument of zemath_guard_failed, on a stack aligned to 16 bytes; on
// x86-64 below the red zone first, where the calling function's locals may
// lie. The call never returns, so what it changes needs no clobber.
#define ZE_X87_GUARD_FAILED ZEMATH_STR(__USER_LABEL_PREFIX__) "zemath_guard_failed"
#if defined(__x86_64__) && defined(_WIN64)
#define ZE_X87_FAIL                                                             \
  "movq %[zeSession], %%rcx\n\tleaq -128(%%rsp), %%rsp\n\tandq $-16, %%rsp\n\t" \
  "subq $32, %%rsp\n\tcall " ZE_X87_GUARD_FAILED
#elif defined(__x86_64__)
#define ZE_X87_FAIL \
  "movq %[zeSession], %%rdi\n\tleaq -128(%%rsp), %%rsp\n\tandq $-16, %%rsp\n\tcall " ZE_X87_GUARD_FAILED
#else
#define ZE_X87_FAIL "movl %[zeSession], %%eax\n\tandl $-16, %%esp\n\tcall " ZE_X87_GUARD_FAILED
#endif
// The guard after a guarded instruction: the status read without waiting,
// its test against the flags the caller's word unmasks, and the failure road
// skipped when none is up.
#define ZE_X87_GUARD "\n\tfnstsw %%ax\n\ttestw %[zeUnmasked], %%ax\n\tje 1f\n\t" ZE_X87_FAIL "\n1:"
// The operands of the guard, after a statement's own; eax is the status.
// Both are read where they lie, in the session, so that no copy of them
// takes a stack slot of its own at each guarded instruction.
#define ZE_X87_GUARD_IN(g) [zeUnmasked] "m"(*(g).unmasked), [zeSession] "r"((g).session)
#define ZE_X87_GUARD_CLOBBERS "ax", "memory"

// What a guarded instruction needs: the flags the caller's word unmasks, and
// the session whose failure road takes them.
struct Guard {
  const void* session;
  const uint16_t* unmasked;
};

// Control word fields.
inline constexpr uint16_t kExceptionMasks = 0x003F;  // IM DM ZM OM UM PM
inline constexpr uint16_t kRoundingControl = 0x0C00;
inline constexpr uint16_t kRoundTowardZero = 0x0C00;

// Status word exception flags, lowest bit first: invalid, denormal,
// zero-divide, overflow, underflow, precision. Bit 6 is the stack fault,
// bit 7 the exception summary and bit 15 the busy flag.
inline constexpr uint16_t kInvalid = 0x0001;
inline constexpr uint16_t kDenormal = 0x0002;
inline constexpr uint16_t kZeroDivide = 0x0004;
inline constexpr uint16_t kOverflow = 0x0008;
inline constexpr uint16_t kUnderflow = 0x0010;
inline constexpr uint16_t kPrecision = 0x0020;

inline uint16_t ControlWord() {
  uint16_t cw;
  asm volatile("fnstcw %0" : "=m"(cw));
  return cw;
}

inline void LoadControlWord(uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw)); }

inline uint16_t StatusWord() {
  uint16_t sw;
  asm volatile("fnstsw %0" : "=a"(sw));
  return sw;
}

// The image fnstenv stores in 32-bit protected mode, and in 64-bit mode
// without a REX.W prefix: control, status and tag words, then the last
// instruction's and operand's addresses, 28 bytes in all.
struct Environment {
  uint16_t ControlWord;
  uint16_t Unused1;
  uint16_t StatusWord;
  uint16_t Unused2;
  unsigned char Rest[20];
};
static_assert(sizeof(Environment) == 28);
// Stores the environment without waiting (a pending exception does not trap)
// and masks every exception.
inline void StoreEnvironment(Environment& env) { asm volatile("fnstenv %0" : "=m"(env)); }
// Loads it back: control word, status word and the rest as they stand.
inline void LoadEnvironment(const Environment& env) { asm volatile("fldenv %0" : : "m"(env)); }

// The instructions of three shapes, each written once for both forms: the
// masked one in x87, the guarded one in x87::guarded (its guard after the
// instruction, in the same statement).
// st(0) := op st(0).
#define ZE_X87_UNARY(name, insn)                                                                                   \
  inline Extended name(Extended x) {                                                                               \
    asm volatile(ZE_X87_MASKED insn : "+t"(x));                                                                    \
    return x;                                                                                                      \
  }                                                                                                                \
  namespace guarded {                                                                                              \
  inline Extended name(Extended x, Guard g) {                                                                      \
    asm volatile(ZE_X87_ROAD("guarded") insn ZE_X87_GUARD : "+t"(x) : ZE_X87_GUARD_IN(g) : ZE_X87_GUARD_CLOBBERS); \
    return x;                                                                                                      \
  }                                                                                                                \
  }
// st(0) := st(0) op st(1), st(1) kept: the non-popping forms with st(0) as
// destination read the same in AT&T and Intel syntax.
#define ZE_X87_ONTO_TOP(name, insn, a, b)                 \
  inline Extended name(Extended a, Extended b) {          \
    asm volatile(ZE_X87_MASKED insn : "+t"(a) : "u"(b));  \
    return a;                                             \
  }                                                       \
  namespace guarded {                                     \
  inline Extended name(Extended a, Extended b, Guard g) { \
    asm volatile(ZE_X87_ROAD("guarded") insn ZE_X87_GUARD \
                 : "+t"(a)                                \
                 : "u"(b), ZE_X87_GUARD_IN(g)             \
                 : ZE_X87_GUARD_CLOBBERS);                \
    return a;                                             \
  }                                                       \
  }
// The popping forms: top (st(0)) and below (st(1)) leave the stack with the
// operation, and its result takes st(1)'s place, with no pop after it.
#define ZE_X87_POPPING(name, insn, p1, p2, top, below)                           \
  inline Extended name(Extended p1, Extended p2) {                               \
    Extended r;                                                                  \
    asm volatile(ZE_X87_MASKED insn : "=t"(r) : "0"(top), "u"(below) : "st(1)"); \
    return r;                                                                    \
  }                                                                              \
  namespace guarded {                                                            \
  inline Extended name(Extended p1, Extended p2, Guard g) {                      \
    Extended r;                                                                  \
    asm volatile(ZE_X87_ROAD("guarded") insn ZE_X87_GUARD                        \
                 : "=t"(r)                                                       \
                 : "0"(top), "u"(below), ZE_X87_GUARD_IN(g)                      \
                 : "st(1)", ZE_X87_GUARD_CLOBBERS);                              \
    return r;                                                                    \
  }                                                                              \
  }

// Add and Mul, being commutative, use the popping forms.
ZE_X87_POPPING(Add, "faddp", a, b, a, b)
ZE_X87_ONTO_TOP(Sub, "fsub %%st(1), %%st", a, b)  // a - b
ZE_X87_POPPING(Mul, "fmulp", a, b, a, b)
ZE_X87_ONTO_TOP(Div, "fdiv %%st(1), %%st", a, b)  // a / b
ZE_X87_UNARY(Sqrt, "fsqrt")
ZE_X87_UNARY(Sin, "fsin")
ZE_X87_UNARY(Cos, "fcos")
// The angle of the point (x, y): fpatan computes atan(st(1) / st(0)).
ZE_X87_POPPING(Atan2, "fpatan", y, x, x, y)
// y * log2(x).
ZE_X87_POPPING(Yl2x, "fyl2x", y, x, x, y)
// 2^x - 1 for |x| <= 1.
ZE_X87_UNARY(F2xm1, "f2xm1")
// x * 2^trunc(n).
ZE_X87_ONTO_TOP(Scale, "fscale", x, n)
// x rounded to an integral value in the loaded rounding mode.
ZE_X87_UNARY(RoundToIntegral, "frndint")
#undef ZE_X87_UNARY
#undef ZE_X87_ONTO_TOP
#undef ZE_X87_POPPING

// fptan leaves tan(x) in st(1) and pushes 1.0, which is dropped. The push
// needs a free register: the st(7) clobber keeps the compiler from filling
// the whole stack around it (a full stack would make fptan a stack fault).
// Clang takes x87 clobbers only as a run from the register after the
// operands up to st(7), so there all seven others are given up.
#ifdef __clang__
#define ZE_X87_TAN_CLOBBERS "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"
#else
#define ZE_X87_TAN_CLOBBERS "st(7)"
#endif
inline Extended Tan(Extended x) {
  asm volatile(ZE_X87_MASKED "fptan\n\tfstp %%st(0)" : "+t"(x) : : ZE_X87_TAN_CLOBBERS);
  return x;
}
// An extended constant from its own 80-bit image, a constexpr variable
// (fldt, which cannot raise). Written as a literal, a constant that a float
// or double holds exactly is loaded by the compiler from a narrower image
// (flds, fldl), which is a raising load. Volatile, so that the load stays
// where it is used: hoisted to the start of a function, the constant would
// be kept on its stack for the whole of it.
inline Extended Constant(const Extended& image) {
  Extended r;
  asm volatile("fldt %1" : "=t"(r) : "m"(image));
  return r;
}

inline Extended Log2E() {
  Extended r;
  asm volatile("fldl2e" : "=t"(r));
  return r;
}
inline Extended Ln2() {
  Extended r;
  asm volatile("fldln2" : "=t"(r));
  return r;
}

// Rounds to a 64-bit real through memory (fstp m64). Returned by value, the
// real travels on through st(0): the library stores with the form below.
inline double StoreReal(Extended x) {
  double d;
  asm volatile(ZE_X87_MASKED "fstpl %0" : "=m"(d) : "t"(x) : "st");
  return d;
}
// Rounds to a 64-bit real straight into its destination (fstp m64), so the
// stored real is not moved again (a double returned by value travels
// through st(0)).
inline void StoreReal(Extended x, double& d) { asm volatile(ZE_X87_MASKED "fstpl %0" : "=m"(d) : "t"(x) : "st"); }
// Loads a 64-bit real (fld m64; raises invalid for a signalling NaN and
// denormal for a denormal, as any x87 load does).
inline Extended LoadReal(const double& d) {
  Extended r;
  asm volatile(ZE_X87_MASKED "fldl %1" : "=t"(r) : "m"(d));
  return r;
}
// Integer store (fistp m64) in the loaded rounding mode.
inline int64_t StoreInt64(Extended x) {
  int64_t n;
  asm volatile(ZE_X87_MASKED "fistpll %0" : "=m"(n) : "t"(x) : "st");
  return n;
}
// Exact integer load (fild m64).
inline Extended LoadInt64(const int64_t& n) {
  Extended r;
  asm volatile("fildll %1" : "=t"(r) : "m"(n));
  return r;
}
// A 32-bit integer stored as a 64-bit real (fild m32, fstp m64): every such
// integer is a 64-bit real exactly, so the store raises nothing under any
// word.
inline void StoreInt32AsReal(const int32_t& n, double& d) {
  asm volatile("fildl %1\n\t" ZE_X87_ROAD("exact_int32") "fstpl %0" : "=m"(d) : "m"(n));
}

enum class Order : uint8_t { Less, Equal, Greater, Unordered };

// The order from the flags fcomi and fucomi set: CF below, ZF equal, PF
// unordered (all three set).
inline Order OrderOf(uint8_t below, uint8_t equal, uint8_t unordered) {
  if (unordered) return Order::Unordered;
  if (equal) return Order::Equal;
  return below ? Order::Less : Order::Greater;
}
// The comparisons, a fourth shape written once for both forms: the order
// of st(0) against st(1) from the processor's flags. The guarded form keeps
// the flags apart before the guard's test changes them, in bytes written
// before the guard reads its operands (early clobbers).
#define ZE_X87_COMPARE(name, insn)                                                                       \
  inline Order name(Extended a, Extended b) {                                                            \
    uint8_t below, equal, parity;                                                                        \
    asm volatile(ZE_X87_MASKED insn : "=@ccb"(below), "=@cce"(equal), "=@ccp"(parity) : "t"(a), "u"(b)); \
    return OrderOf(below, equal, parity);                                                                \
  }                                                                                                      \
  namespace guarded {                                                                                    \
  inline Order name(Extended a, Extended b, Guard g) {                                                   \
    uint8_t below, equal, parity;                                                                        \
    asm volatile(ZE_X87_ROAD("guarded") insn "\n\tsetb %[b]\n\tsete %[e]\n\tsetp %[p]" ZE_X87_GUARD      \
                 : [b] "=&qm"(below), [e] "=&qm"(equal), [p] "=&qm"(parity)                              \
                 : "t"(a), "u"(b), ZE_X87_GUARD_IN(g)                                                    \
                 : ZE_X87_GUARD_CLOBBERS);                                                               \
    return OrderOf(below, equal, parity);                                                                \
  }                                                                                                      \
  }
// Ordered comparison (fcomi): a NaN operand raises invalid.
ZE_X87_COMPARE(CompareOrdered, "fcomi %%st(1), %%st")
// Unordered comparison (fucomi): only a signalling NaN raises invalid.
ZE_X87_COMPARE(CompareUnordered, "fucomi %%st(1), %%st")
#undef ZE_X87_COMPARE

// The guarded forms of the instructions of other shapes.
namespace guarded {

// The 1.0 that fptan pushes is dropped only after the guard: with a flag up,
// the pop would trap.
inline Extended Tan(Extended x, Guard g) {
  asm volatile(ZE_X87_ROAD("guarded") "fptan" ZE_X87_GUARD "\n\tfstp %%st(0)"
               : "+t"(x)
               : ZE_X87_GUARD_IN(g)
               : ZE_X87_TAN_CLOBBERS, ZE_X87_GUARD_CLOBBERS);
  return x;
}
// frndint under the word truncating, then the word back: fldcw waits, so the
// guard stands between them.
inline Extended TruncToIntegral(Extended x, const uint16_t& truncating, const uint16_t& word, Guard g) {
  asm volatile("fldcw %[tz]\n\t" ZE_X87_ROAD("guarded") "frndint" ZE_X87_GUARD "\n\tfldcw %[cw]"
               : "+t"(x)
               : [tz] "m"(truncating), [cw] "m"(word), ZE_X87_GUARD_IN(g)
               : ZE_X87_GUARD_CLOBBERS);
  return x;
}
inline void StoreReal(Extended x, double& d, Guard g) {
  asm volatile(ZE_X87_ROAD("guarded") "fstpl %[d]" ZE_X87_GUARD
               : [d] "=m"(d)
               : "t"(x), ZE_X87_GUARD_IN(g)
               : "st", ZE_X87_GUARD_CLOBBERS);
}
// A load raises only for a signalling NaN (invalid) or a denormal: integer
// code reads the real's exponent first, and a normal real, neither zero nor
// infinite nor a NaN, is loaded with no guard (about 1 ns, where the guard
// costs 3.6). Every other real is loaded guarded.
// speed: the exponent read in place of a guard, for most loads.
inline Extended LoadReal(const double& d, Guard g) {
  Extended r;
  asm volatile(
      "movl %[high], %%eax\n\t"
      "andl $0x7FF00000, %%eax\n\t"
      "je 2f\n\t"
      "cmpl $0x7FF00000, %%eax\n\t"
      "je 2f\n\t" ZE_X87_ROAD("exact_normal") "fldl %[d]\n\t"
      "jmp 3f\n"
      "2:\t" ZE_X87_ROAD("guarded") "fldl %[d]" ZE_X87_GUARD "\n3:"
      : "=t"(r)
      : [d] "m"(d), [high] "m"(reinterpret_cast<const uint32_t*>(&d)[1]), ZE_X87_GUARD_IN(g)
      : ZE_X87_GUARD_CLOBBERS);
  return r;
}
inline int64_t StoreInt64(Extended x, Guard g) {
  int64_t n;
  asm volatile(ZE_X87_ROAD("guarded") "fistpll %[n]" ZE_X87_GUARD
               : [n] "=m"(n)
               : "t"(x), ZE_X87_GUARD_IN(g)
               : "st", ZE_X87_GUARD_CLOBBERS);
  return n;
}
// fistp under the word truncating, then the word back, as TruncToIntegral.
inline int64_t TruncToInt64(Extended x, const uint16_t& truncating, const uint16_t& word, Guard g) {
  int64_t n;
  asm volatile("fldcw %[tz]\n\t" ZE_X87_ROAD("guarded") "fistpll %[n]" ZE_X87_GUARD "\n\tfldcw %[cw]"
               : [n] "=m"(n)
               : "t"(x), [tz] "m"(truncating), [cw] "m"(word), ZE_X87_GUARD_IN(g)
               : "st", ZE_X87_GUARD_CLOBBERS);
  return n;
}

}  // namespace guarded
}  // namespace x87
}  // namespace zemath
