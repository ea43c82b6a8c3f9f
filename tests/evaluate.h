// Evaluates texts through an element's calculate handler, as a host's
// request runs them, under a host control word, and reports the 64-bit
// result the element fired or the error code of its note; and checks tables
// of such texts, one column per host control word, on both of the roads a
// request can take.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "calc/element.h"
#include "element_fixture.h"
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

inline std::string Word(uint16_t cw) {
  char buf[8];
  snprintf(buf, sizeof buf, "0x%04X", cw);
  return buf;
}

// The roads of a request, both through the element's calculate handler: the
// one hosts reach (Calculate, in the fastest FPU mode the host's word
// allows: bare, or speculating with an exact replay), and the same handler
// with the exact mode forced on throughout, as the mode equivalence test
// forces it.
enum class Road { Hosts, Exact };
inline constexpr std::array<Road, 2> kRoads = {Road::Hosts, Road::Exact};
inline const char* RoadName(Road road) { return road == Road::Hosts ? "the hosts' road" : "the exact road"; }

// The element a text is evaluated on: idle after a completed evaluation whose
// result was lastResult, in the angle unit angleFactor.
struct Setup {
  double angleFactor = 1.0;  // radians
  double lastResult = 0.0;
};

// An element for texts alone: no argument inputs, real results, set up as
// setup says, and its requests sent on the given road, each with no value.
class TextElement : public ElementUnderTest {
 public:
  explicit TextElement(Road road = Road::Hosts, const Setup& setup = {}) : ElementUnderTest(false) {
    e.RealResult = true;
    e.AngleFactor = setup.angleFactor;
    e.LastResult = setup.lastResult;
    e.Pos = -1;
    if (road == Road::Exact) calculate = MakeLink(&TZEMathParse::CalculateIn<FpuModeRequest::ExactOnly>, &e, 0);
  }

  // A request for text under the host control word cw.
  Outcome Evaluate(std::string_view text, uint16_t cw) {
    e.SetExprText(text);
    return OutcomeOf(Calculate(None(), cw));
  }

  // A request for text under the control word the host has loaded, with the
  // flags it left up; cwAfter and swAfter keep what it reads afterwards.
  Outcome EvaluateUnderLoadedWord(std::string_view text) {
    e.SetExprText(text);
    return OutcomeOf(Send(None()));
  }

 private:
  // What the outputs fired: exactly one result, or exactly one error of the
  // kind that the code of the element's note has.
  Outcome OutcomeOf(const std::vector<Fired>& outputs) const {
    const TFailureNote& note = e.LastFailure;
    if (outputs.size() == 1 && outputs[0].point == 0 && outputs[0].kind == dkReal && !note.Reason)
      return {true, outputs[0].bits, 0};
    if (outputs.size() == 1 && note.Reason && outputs[0] == Error(note.Code == errSyntax ? 0 : 1))
      return {false, 0, note.Code};
    ADD_FAILURE() << "outputs " << testing::PrintToString(outputs) << " with the note "
                  << testing::PrintToString(NoteOf(e));
    return {false, 0, -1};
  }
};

// The outcome of text under cw on a new element set up as setup says, which
// must be the same on both roads.
inline Outcome EvaluateText(std::string_view text, uint16_t cw = 0x037F, const Setup& setup = {}) {
  Outcome hosts = TextElement(Road::Hosts, setup).Evaluate(text, cw);
  Outcome exact = TextElement(Road::Exact, setup).Evaluate(text, cw);
  EXPECT_EQ(Describe(exact), Describe(hosts)) << "\"" << text << "\" under " << Word(cw) << " on the exact road";
  return hosts;
}

// A row of a table: a text and its outcome under each of the table's host
// control words, in the order the table names them.
template <size_t Words>
struct Row {
  std::string text;
  std::array<Expect, Words> want;
};

// The text under the host word cw, on a new element set up as setup says,
// gives want on each road.
inline void ExpectOutcome(const std::string& text, uint16_t cw, const Expect& want, const Setup& setup = {}) {
  for (Road road : kRoads)
    EXPECT_EQ(Describe(TextElement(road, setup).Evaluate(text, cw)), Describe(want))
        << "\"" << text << "\" under " << Word(cw) << " on " << RoadName(road);
}

// Every row's text under every one of the host words, each on a fresh element.
template <size_t Words>
void ExpectRows(const std::array<uint16_t, Words>& words, const std::vector<Row<Words>>& rows,
                const Setup& setup = {}) {
  for (const Row<Words>& row : rows)
    for (size_t k = 0; k < Words; ++k) ExpectOutcome(row.text, words[k], row.want[k], setup);
}

}  // namespace zemath::test
