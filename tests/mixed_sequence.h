// One host's mixed sequence of requests, and the two hosts that send it: one
// through an environment-interface project of its own, one through the plain
// interface's project. Each host writes everything the library hands back
// (events with the error details its event procedure reads, GetVar answers,
// point-list texts, the icon) into one byte string, so that two runs of the
// sequence can be compared byte for byte. The
// concurrency test, the thread-scaling benchmark and the soak run share it.
//
// The sequence leaves its project as it found it: it begins by setting a text
// and evaluating it without %0, so every repetition on one project gives the
// same bytes. Reals are kept and copied as bit patterns, never loaded into
// the FPU, so the host's own code raises no x87 flag.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "host/library.h"
#include "host/text_block.h"
#include "host/user_value.h"
#include "zemath.h"

namespace zemath::test {

enum class Op : uint8_t {
  kMethod,      // _ze_doWork / doWork with the value at the step's index
  kGetVar,      // _ze_GetVar / GetVar with the value at the step's index
  kPointsInfo,  // _ze_PointsInfo
  kIcon,        // _ze_Icon
};

struct Step {
  Op op;
  uint32_t index;  // method point 0 calculates, 1 changes the text
  uint8_t kind;    // the value sent: dkNone, dkInteger, dkReal or dkString
  int32_t integer;
  uint64_t real;  // bit pattern
  const char* text;
};

constexpr Step Calc() { return {Op::kMethod, 0, dkNone, 0, 0, nullptr}; }
constexpr Step Calc(int32_t n) { return {Op::kMethod, 0, dkInteger, n, 0, nullptr}; }
constexpr Step CalcReal(double x) { return {Op::kMethod, 0, dkReal, 0, std::bit_cast<uint64_t>(x), nullptr}; }
constexpr Step CalcText(const char* s) { return {Op::kMethod, 0, dkString, 0, 0, s}; }
constexpr Step SetText(const char* s) { return {Op::kMethod, 1, dkString, 0, 0, s}; }
// Method point 1 with a value that is no text: the expression stays.
constexpr Step NotAText(int32_t n) { return {Op::kMethod, 1, dkInteger, n, 0, nullptr}; }
constexpr Step NoSuchPoint() { return {Op::kMethod, 2, dkInteger, 1, 0, nullptr}; }
constexpr Step GetVar(int32_t n) { return {Op::kGetVar, 0, dkInteger, n, 0, nullptr}; }
constexpr Step GetVarReal(double x) { return {Op::kGetVar, 3, dkReal, 0, std::bit_cast<uint64_t>(x), nullptr}; }
constexpr Step GetVarText(const char* s) { return {Op::kGetVar, 1, dkString, 0, 0, s}; }
constexpr Step PointsInfo() { return {Op::kPointsInfo, 0, dkNone, 0, 0, nullptr}; }
constexpr Step Icon() { return {Op::kIcon, 0, dkNone, 0, 0, nullptr}; }

// Results that depend on the precision and the rounding mode, syntax errors,
// numeric faults that are errors only where the word unmasks them (zero
// divide, invalid, overflow, underflow) and one that always is (div by 0),
// text values, %0 chains across results and failures, method point 1 with
// and without a text, and the requests that evaluate nothing.
constexpr Step kMixedSequence[] = {
    SetText("1e-5 + %1 / 3"),  // no %0: every repetition starts alike
    CalcReal(0.1),
    Calc(7),
    CalcText("2.5"),
    CalcText("1e-5"),
    SetText("%0 * 1.1 + %1 / 7"),
    Calc(3),
    CalcReal(-2.25),
    Calc(),
    GetVar(7),
    SetText("1+"),
    Calc(1),
    SetText("%0 + %1"),  // after a failure %0 is the default value
    Calc(1),
    SetText("%1 / 0"),
    Calc(5),
    SetText("%0 - %0"),  // inf - inf where 5/0 was a result
    Calc(),
    SetText("%1 * 1e300 * 1e300"),
    Calc(2),
    SetText("%1 * 1e-300 * 1e-300"),
    Calc(3),
    SetText("sqrt(%1) + exp(%1) - ln(%1)"),
    CalcReal(2.0),
    CalcReal(-1.0),
    CalcText("abc"),
    PointsInfo(),
    SetText("7 div %1"),
    Calc(0),
    CalcReal(0.25),
    NotAText(4),
    CalcReal(2.5),
    SetText("round(%1, 0.1) + sin(%0) / 3"),
    CalcReal(2.345),
    CalcText("-1.05"),
    GetVarText("kept"),
    SetText("%3 + 1"),
    Calc(1),
    NoSuchPoint(),
    SetText("max(%0, 1e-5 * %1, %2) mod 3 + 2^%1"),
    CalcReal(0.5),
    Calc(-3),
    GetVarReal(1e-310),
    Icon(),
    SetText("(1 + %1"),
    Calc(2),
};
constexpr int kRequestsPerSequence = sizeof kMixedSequence / sizeof kMixedSequence[0];

// The hosts' control words, one per thread: all masked with 64-, 53- and
// 24-bit precision, the three other rounding modes, and two that unmask
// (invalid, zero-divide and overflow; those and underflow too). The sequence
// gives each a different output.
constexpr uint16_t kThreadWords[] = {0x037F, 0x1332, 0x027F, 0x0F7F, 0x0B7F, 0x1322, 0x007F, 0x077F};

// Appends n bytes at p to out.
inline void Put(std::string& out, const void* p, size_t n) { out.append(static_cast<const char*>(p), n); }

// A value as bytes: its kind, then what that kind holds (a text up to and
// with its zero). `value` points at an int32_t, a double or the text.
inline void PutValue(std::string& out, uint8_t kind, const void* value) {
  Put(out, &kind, 1);
  if (kind == dkInteger) Put(out, value, 4);
  if (kind == dkReal) Put(out, value, 8);
  if (kind == dkString) {
    const char* s = value ? static_cast<const char*>(value) : "";
    Put(out, s, std::strlen(s) + 1);
  }
}

inline void PutEvent(std::string& out, uint32_t index, uint8_t kind, const void* value) {
  out += 'E';
  Put(out, &index, 4);
  PutValue(out, kind, value);
}

// The error details of record's project (null: the plain one), as an event
// procedure reads them: kind, code, position and the reason's text.
inline void PutErrorInfo(const host::Library& lib, const THostRecord* record, std::string& out) {
  TZeErrorInfo info;
  lib.zeErrorInfo(record, &info);
  out += 'R';
  // The three numbers, without the padding before Reason on 64-bit.
  Put(out, &info, offsetof(TZeErrorInfo, Position) + sizeof info.Position);
  PutValue(out, dkString, info.Reason);
}

// What _ze_PointsInfo and _ze_Icon hand over: addresses and the texts.
inline void PutPointsInfo(const host::Library& lib, std::string& out) {
  const char* texts[4];
  lib.zePointsInfo(&texts[0], &texts[1], &texts[2], &texts[3]);
  out += 'P';
  for (const char* t : texts) {
    Put(out, &t, sizeof t);
    PutValue(out, dkString, t);
  }
}

inline void PutIcon(const host::Library& lib, std::string& out) {
  void* icon = nullptr;
  lib.zeIcon(&icon);
  out += 'I';
  Put(out, &icon, sizeof icon);
}

using Sequence = std::span<const Step>;

// Counts the events at point 1 (failed evaluations) as they are written.
inline void CountEvent(uint32_t index, long long& failures) {
  if (index == 1) ++failures;
}

// A host of the environment interface: its own host record and project, and
// its own text blocks (constants, count -1), one per text step.
class EnvSequenceHost {
 public:
  explicit EnvSequenceHost(const host::Library& lib, Sequence sequence = kMixedSequence)
      : lib_(lib), sequence_(sequence) {
    lib_.zeDllInit(OnEvent, OnData, host::UserValueOf(this), &record_);
    for (const Step& s : sequence_) blocks_.push_back(s.kind == dkString ? host::NewBlock(s.text, -1) : nullptr);
  }
  ~EnvSequenceHost() {
    // The library keeps no reference to a host's text (it copies it).
    for (char* b : blocks_) host::FreeBlock(b);
  }
  EnvSequenceHost(const EnvSequenceHost&) = delete;
  EnvSequenceHost& operator=(const EnvSequenceHost&) = delete;

  // Runs the sequence once; out then holds exactly what it handed back.
  void RunSequence() {
    out.clear();
    for (size_t i = 0; i < sequence_.size(); ++i) Run(sequence_[i], blocks_[i]);
  }

  std::string out;
  long long failures = 0;  // events at point 1 so far

 private:
  void Run(const Step& s, char* block) {
    if (s.op == Op::kPointsInfo) return PutPointsInfo(lib_, out);
    if (s.op == Op::kIcon) return PutIcon(lib_, out);
    TData v{};
    v.Kind = s.kind;
    v.IntValue = s.integer;
    std::memcpy(&v.RealValue, &s.real, 8);
    v.StrValue = block;
    if (s.op == Op::kMethod) return lib_.zeDoWork(&v, s.index, record_);
    lib_.zeGetVar(&v, s.index, record_);
    out += 'V';
    PutValue(out, v.Kind,
             v.Kind == dkInteger ? static_cast<const void*>(&v.IntValue)
             : v.Kind == dkReal  ? static_cast<const void*>(&v.RealValue)
                                 : v.StrValue);
  }

  static void ZEMATH_REGISTER OnEvent(TData* v, uint32_t index, uintptr_t user) {
    uint8_t kind = v->Kind & 0x7F;
    const void* value = kind == dkInteger ? static_cast<const void*>(&v->IntValue)
                        : kind == dkReal  ? static_cast<const void*>(&v->RealValue)
                                          : v->StrValue;
    auto* self = host::FromUserValue<EnvSequenceHost>(user);
    PutEvent(self->out, index, kind, value);
    PutErrorInfo(self->lib_, self->record_, self->out);
    CountEvent(index, self->failures);
  }
  static void ZEMATH_REGISTER OnData(TData*, uint32_t, uintptr_t) {}

  const host::Library& lib_;
  Sequence sequence_;
  THostRecord* record_ = nullptr;  // never released, as no host record is
  std::vector<char*> blocks_;
};

// A host of the plain interface, which has one project for the process:
// making one replaces whatever project the plain interface had.
class PlainSequenceHost {
 public:
  explicit PlainSequenceHost(const host::Library& lib, Sequence sequence = kMixedSequence)
      : lib_(lib), sequence_(sequence) {
    lib_.DllInit(OnEvent, OnData, host::UserValueOf(this));
  }
  PlainSequenceHost(const PlainSequenceHost&) = delete;
  PlainSequenceHost& operator=(const PlainSequenceHost&) = delete;

  void RunSequence() {
    out.clear();
    for (const Step& s : sequence_) Run(s);
  }

  std::string out;
  long long failures = 0;  // events at point 1 so far

 private:
  void Run(const Step& s) {
    if (s.op == Op::kPointsInfo) return PutPointsInfo(lib_, out);
    if (s.op == Op::kIcon) return PutIcon(lib_, out);
    int32_t integer = s.integer;
    uint64_t real = s.real;
    TDllData flat{};
    flat.Kind = s.kind;
    flat.ValuePtr = s.kind == dkInteger ? static_cast<void*>(&integer)
                    : s.kind == dkReal  ? static_cast<void*>(&real)
                                        : const_cast<char*>(s.text);
    if (s.op == Op::kMethod) return lib_.doWork(&flat, s.index);
    lib_.GetVar(&flat, s.index);
    out += 'V';
    PutValue(out, flat.Kind, flat.ValuePtr);
  }

  static void ZEMATH_CDECL OnEvent(TDllData* d, uint32_t index, uintptr_t user) {
    auto* self = host::FromUserValue<PlainSequenceHost>(user);
    PutEvent(self->out, index, d->Kind, d->ValuePtr);
    PutErrorInfo(self->lib_, nullptr, self->out);
    CountEvent(index, self->failures);
  }
  static void ZEMATH_CDECL OnData(TDllData*, uint32_t, uintptr_t) {}

  const host::Library& lib_;
  Sequence sequence_;
};

}  // namespace zemath::test
