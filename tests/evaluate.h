// Evaluates one text on a bare element under a host control word, as the
// calculate handler would, and reports the 64-bit result or the error code.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "calc/element.h"
#include "calc/grammar.h"
#include "host_fpu.h"
#include "platform/exception.h"

namespace zemath::test {

struct Outcome {
  bool ok;
  uint64_t bits;  // the result's bit pattern when ok
  int code;       // the error code otherwise
};

// An expected outcome, written in tables as B(bits), N(value) or Err(code).
struct Expect {
  bool ok;
  uint64_t bits;
  int code;
};
constexpr Expect B(uint64_t bits) { return {true, bits, 0}; }
constexpr Expect N(double d) { return B(std::bit_cast<uint64_t>(d)); }
constexpr Expect Err(int code) { return {false, 0, code}; }

// Outcomes are compared as texts, so a failure shows both sides readably.
inline std::string Describe(const Outcome& o) {
  char buf[64];
  if (o.ok)
    snprintf(buf, sizeof buf, "0x%016llX (%.17g)", static_cast<unsigned long long>(o.bits),
             std::bit_cast<double>(o.bits));
  else
    snprintf(buf, sizeof buf, "error %d", o.code);
  return buf;
}
inline std::string Describe(const Expect& x) { return Describe(Outcome{x.ok, x.bits, x.code}); }

// Evaluates e's text under whatever control word the host has loaded.
inline Outcome EvaluateLoaded(TZEMathParse& e) {
  Outcome out{false, 0, -1};
  try {
    Evaluation ev(FpuModeRequest::ExactOnly);
    e.Running = &ev;
    double r = 0;
    EvaluateExpression(e, r);
    std::memcpy(&out.bits, &r, sizeof r);
    out.ok = true;
  } catch (const Exception& x) {
    out.code = x.Code();
  }
  e.Running = nullptr;
  return out;
}

inline Outcome EvaluateText(TZEMathParse& e, std::string_view text, uint16_t cw) {
  e.ExprText.assign(text);
  e.ExprText += kEndMark;
  HostControlWordScope host(cw);
  return EvaluateLoaded(e);
}

inline Outcome EvaluateText(std::string_view text, uint16_t cw = 0x037F) {
  TZEMathParse e;
  e.Pos = -1;
  return EvaluateText(e, text, cw);
}

}  // namespace zemath::test
