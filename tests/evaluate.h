// Evaluates one text on a bare element under a host control word, as the
// calculate handler would, and reports the 64-bit result or the error code;
// and checks tables of such texts, one column per host control word.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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

// The error outcomes, one per code.
constexpr Expect kSyntax = Err(errSyntax);
constexpr Expect kNoData = Err(errNoData);
constexpr Expect kIntegerDivide = Err(errIntegerDivide);
constexpr Expect kInvalid = Err(errInvalidOp);
constexpr Expect kZeroDivide = Err(errZeroDivide);
constexpr Expect kOverflow = Err(errOverflow);
constexpr Expect kUnderflow = Err(errUnderflow);

// Results that recur in every area.
constexpr Expect kPlusZero = B(0x0000000000000000);
constexpr Expect kMinusZero = B(0x8000000000000000);
constexpr Expect kPlusInf = B(0x7FF0000000000000);
constexpr Expect kMinusInf = B(0xFFF0000000000000);
constexpr Expect kIndefinite = B(0xFFF8000000000000);  // the x87 default NaN
constexpr Expect kInt64Min = B(0xC3E0000000000000);    // -2^63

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

// Evaluates e's text under whatever control word the host has loaded, with
// the failure exit set here as the calculate handler sets it.
[[gnu::noinline]] inline Outcome EvaluateLoaded(TZEMathParse& e) {
  Outcome out{false, 0, -1};
  Evaluation ev(FpuModeRequest::ExactOnly);
  e.Running = &ev;
  double r = 0;
  if (ZE_SET_FAILURE_EXIT(ev.Exit) == 0) {
    EvaluateExpression(e, r);
    std::memcpy(&out.bits, &r, sizeof r);
    out.ok = true;
  } else {
    e.SyncPos();
    out.code = ev.Exit.code;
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

// A row of a table: a text and its outcome under each of the table's host
// control words, in the order the table names them.
template <size_t Words>
struct Row {
  std::string text;
  std::array<Expect, Words> want;
};

// The element a table's texts are evaluated on: idle after a completed
// evaluation whose result was lastResult, in the angle unit angleFactor.
struct Setup {
  double angleFactor = 1.0;  // radians
  double lastResult = 0.0;
};

inline void ExpectOutcome(const std::string& text, uint16_t cw, const Expect& want, const Setup& setup = {}) {
  TZEMathParse e;
  e.Pos = -1;
  e.AngleFactor = setup.angleFactor;
  e.LastResult = setup.lastResult;
  Outcome got = EvaluateText(e, text, cw);
  char word[8];
  snprintf(word, sizeof word, "%04X", cw);
  EXPECT_EQ(Describe(got), Describe(want)) << "\"" << text << "\" under 0x" << word;
}

// Every row's text under every one of the host words, each on a fresh element.
template <size_t Words>
void ExpectRows(const std::array<uint16_t, Words>& words, const std::vector<Row<Words>>& rows,
                const Setup& setup = {}) {
  for (const Row<Words>& row : rows)
    for (size_t k = 0; k < Words; ++k) ExpectOutcome(row.text, words[k], row.want[k], setup);
}

}  // namespace zemath::test
