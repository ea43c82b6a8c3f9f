// The other side of one expression element in tests: the element with the
// library's settings, its inputs reached through real links, and a receiver
// that records what the outputs fire, in order, under the host's control
// word, with the note of the request that the element holds at each.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "calc/element.h"
#include "core/link.h"
#include "core/text.h"
#include "host_fpu.h"

namespace zemath::test {

inline constexpr uint64_t kSignallingNaN = 0x7FF0000000000001;
inline constexpr uint64_t kQuietNaN = 0x7FF8000000000123;
inline constexpr uint64_t kInfinity = 0x7FF0000000000000;
inline constexpr uint64_t kSmallestDenormal = 0x0000000000000001;

// By reference and through memory: a double passed or returned by value may
// travel through the FPU, which quiets a signalling NaN.
inline uint64_t Bits(const double& d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

inline void SetBits(double& d, uint64_t b) { std::memcpy(&d, &b, sizeof d); }

// One firing of an output, reduced to the field its kind gives meaning to.
struct Fired {
  uint16_t point;  // 0: ResultLink, 1: AuxLink
  uint8_t kind;
  int32_t integer;  // dkInteger
  uint64_t bits;    // dkReal
  bool operator==(const Fired&) const = default;
};

inline Fired Result(double x) { return {0, dkReal, 0, Bits(x)}; }
inline Fired ResultBits(uint64_t bits) { return {0, dkReal, 0, bits}; }
inline Fired IntResult(int32_t n) { return {0, dkInteger, n, 0}; }
inline Fired Error(int32_t kind) { return {1, dkInteger, kind, 0}; }

inline void PrintTo(const Fired& f, std::ostream* os) {
  *os << (f.point == 0 ? "result " : f.point == 1 ? "error " : "point? ");
  if (f.kind == dkReal)
    *os << "real 0x" << std::hex << f.bits << std::dec;
  else if (f.kind == dkInteger)
    *os << f.integer;
  else
    *os << "kind " << int(f.kind);
}

// The element's note of its last request (TZEMathParse::LastFailure), as a
// row of a table: a failure's code, position and reason, or Completed().
struct Noted {
  uint8_t code;
  int32_t position;
  std::string reason;
  bool operator==(const Noted&) const = default;
};

inline Noted Completed() { return {0, 0, "(completed)"}; }

inline Noted NoteOf(const TZEMathParse& e) {
  const TFailureNote& n = e.LastFailure;
  return n.Reason ? Noted{n.Code, n.Position, n.Reason} : Completed();
}

inline void PrintTo(const Noted& n, std::ostream* os) {
  *os << "{code " << int(n.code) << ", at " << n.position << ", \"" << n.reason << "\"}";
}

// A request value, written as a row of a table.
struct Value {
  uint8_t kind;
  int32_t integer;
  uint64_t bits;
  const char* text;
};

inline Value None() { return {dkNone, 0, 0, nullptr}; }
inline Value Int(int32_t n) { return {dkInteger, n, 0, nullptr}; }
inline Value Real(double x) { return {dkReal, 0, Bits(x), nullptr}; }
inline Value RealPattern(uint64_t bits) { return {dkReal, 0, bits, nullptr}; }
inline Value Text(const char* s) { return {dkString, 0, 0, s}; }

inline void Fill(TData& d, const Value& v) {
  d.Kind = v.kind;
  d.IntValue = v.integer;
  std::memcpy(&d.RealValue, &v.bits, sizeof v.bits);
  char* old = d.StrValue;
  d.StrValue = v.text ? text::New(v.text) : nullptr;
  text::Release(old);
}

inline uint16_t ReadBack(uint16_t cw) { return cw | 0x0040; }  // bit 6 always reads as 1

// An element as the project sets it up, wired to a recording receiver. The
// inputs are reached only through links fired by the dispatcher.
class ElementUnderTest {
 public:
  explicit ElementUnderTest(bool librarySettings = true) {
    InstallDispatcher();
    if (librarySettings) {
      e.SetArgCount(2);
      e.SetExprText("%1 + %2");
      e.RealResult = true;
      e.SetDefaultValue(0.0);
      e.SetAngleMode(0);
    }
    e.ResultLink = MakeLink(Receive, this, 0);
    e.AuxLink = MakeLink(Receive, this, 1);
    calculate = MakeLink(TZEMathParse::Calculate, &e, 0);
    change = MakeLink(TZEMathParse::ChangeExpression, &e, 1);
  }

  // Sends a request under the host control word cw and returns what the
  // outputs fired. Afterwards the host's control word must be exactly as it
  // was, with no exception pending that it unmasks.
  std::vector<Fired> Calculate(const Value& v, uint16_t cw = 0x037F) {
    HostControlWordScope host(cw);
    Send(v);
    EXPECT_EQ(cwAfter, ReadBack(cw));
    EXPECT_EQ(swAfter & ~cwAfter & 0x3F, 0) << "an exception is left pending";
    return fired;
  }

  // Sends a request under the control word the host has loaded, with the
  // exception flags it left up, and returns what the outputs fired; the
  // control and status words the host reads afterwards are kept in cwAfter
  // and swAfter.
  std::vector<Fired> Send(const Value& v) {
    fired.clear();
    notedAtFiring.clear();
    TData request;
    Fill(request, v);
    FireLink(calculate, request);
    cwAfter = HostControlWord();
    swAfter = HostStatusWord();
    EXPECT_EQ(e.Running, nullptr);
    return fired;
  }

  std::vector<Fired> Run(const char* expr, const Value& v, uint16_t cw = 0x037F) {
    Change(Text(expr));
    return Calculate(v, cw);
  }

  void Change(const Value& v) {
    TData value;
    Fill(value, v);
    FireLink(change, value);
  }

  TZEMathParse e;
  TEventLink calculate;
  TEventLink change;
  std::vector<Fired> fired;
  std::vector<Noted> notedAtFiring;   // the element's note as each receiver found it
  uint16_t cwAfter = 0, swAfter = 0;  // the host's words after the last request
  // Called after each firing is recorded: a receiver that calls back into the
  // element, or one that raises.
  std::function<void(const Fired&)> onFired;

 private:
  static void ZEMATH_REGISTER Receive(void* target, TData* value, uint16_t index) {
    auto* self = static_cast<ElementUnderTest*>(target);
    uint64_t bits;
    std::memcpy(&bits, &value->RealValue, sizeof bits);
    Fired f{index, value->Kind, value->Kind == dkInteger ? value->IntValue : 0, value->Kind == dkReal ? bits : 0};
    self->fired.push_back(f);
    self->notedAtFiring.push_back(NoteOf(self->e));
    if (self->onFired) self->onFired(f);
  }
};

}  // namespace zemath::test
