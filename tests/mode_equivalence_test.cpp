// The fastest road (bare under a word that masks everything; under one that
// unmasks something, guarded for a short text, speculating for a long one
// where the host unmasks only invalid, zero-divide or overflow, with an
// exact replay) and the guarded road forced on, against the exact mode
// forced on: on generated texts, request values and host control words, a
// host must see the same on every road, time apart. Compared, request by request:
// the outputs fired with their values' bits, the data requests with their
// records and the control word they run under, a request sent back from
// inside the evaluation, LastResult, DefaultValue and the busy mark, the
// note of each request that its receivers and the host read (the host's
// error details), and the control word and every exception flag the host
// reads afterwards, but for one difference the hardware makes: a request that
// fails with overflow or underflow (a denormal operand's fault included)
// under the caller's own word may leave the underflow and precision flags
// down where the masked unit raised them with the fault (an operation or
// store that faults unmasked is not completed). The exact mode runs a second time with every link fired
// through a dispatcher that is not the standard one, so that the firings'
// own short road (the standard dispatcher's first step taken at the firing
// site) is compared with the dispatcher's too.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "calc/element.h"
#include "core/link.h"
#include "core/text.h"
#include "host_fpu.h"
#include "platform/error_codes.h"
#include "platform/x87.h"
#include "text_generator.h"

namespace zemath {
namespace {

using test::TextGenerator;
using Value = test::GeneratedValue;

uint64_t BitsOf(const double& d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

std::string Hex(uint64_t v) {
  char buf[24];
  snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
  return buf;
}

// The element's note of its last request.
std::string Note(const TZEMathParse& e) {
  const TFailureNote& n = e.LastFailure;
  if (!n.Reason) return " completed";
  return " failed " + std::to_string(n.Code) + " at " + std::to_string(n.Position) + " (" + n.Reason + ")";
}

// A request value as a record of the library's own, its text in a block of
// the library's layout.
void Fill(TData& d, const Value& v) {
  d.Kind = v.kind == Value::kNone      ? dkNone
           : v.kind == Value::kInteger ? dkInteger
           : v.kind == Value::kReal    ? dkReal
                                       : dkString;
  d.IntValue = v.integer;
  std::memcpy(&d.RealValue, &v.realBits, sizeof d.RealValue);
  char* old = d.StrValue;
  d.StrValue = v.kind == Value::kText ? text::New(v.text) : nullptr;
  text::Release(old);
}

Value Real(uint64_t bits) {
  Value v;
  v.kind = Value::kReal;
  v.realBits = bits;
  return v;
}

enum class Road { Fastest, Guarded, Exact, ExactThroughTheDispatcher };

// The standard dispatcher behind another address: FireLink then calls it
// instead of taking its first step itself.
void OtherDispatcher(const TEventLink& link, TData& value) { StandardDispatcher(link, value); }

// One element and the host around it, recording what the host can see.
// Argument 1 answers reals of every class, argument 2 sends the element a
// request from inside the evaluation and then answers, argument 3 answers
// texts; each answer depends on how many data requests came before, so a
// request made on one road and not the other shows in every later answer.
class Host {
 public:
  Host(Road road, bool connected, bool realResult) : road_(road) {
    InstallDispatcher();
    e.SetArgCount(3);
    e.RealResult = realResult;
    e.SetDefaultValue(0.0);
    e.SetAngleMode(0);
    e.ResultLink = MakeLink(Receive, this, 0);
    e.AuxLink = MakeLink(Receive, this, 1);
    if (connected)
      for (uint16_t i = 0; i < 3; ++i) e.ArgLinks[i] = MakeLink(Answer, this, i);
  }

  // Sends one request under the host word cw and records all of it.
  void Request(const std::string& text, const Value& v, uint16_t cw) {
    e.SetExprText(text);
    TData request;
    Fill(request, v);
    trace += "request under " + Hex(cw) + ":";
    TDispatcher standard = LinkDispatcher;
    if (road_ == Road::ExactThroughTheDispatcher) LinkDispatcher = OtherDispatcher;
    test::SetHostControlWord(cw);
    if (road_ == Road::Fastest)
      TZEMathParse::Calculate(&e, &request, 0);
    else if (road_ == Road::Guarded)
      TZEMathParse::CalculateIn<FpuModeRequest::Guarded>(&e, &request, 0);
    else
      TZEMathParse::CalculateIn<FpuModeRequest::ExactOnly>(&e, &request, 0);
    LinkDispatcher = standard;
    uint16_t after = test::HostControlWord();
    uint16_t sw = test::HostStatusWord();
    test::SetHostControlWord(0x037F);
    uint8_t code = e.LastFailure.Reason ? e.LastFailure.Code : 0;
    if (code == errOverflow || code == errUnderflow) sw &= ~(cw & (x87::kUnderflow | x87::kPrecision));
    trace += " cw " + Hex(after) + " flags " + Hex(sw & 0xFF) + " last " + Hex(BitsOf(e.LastResult)) + " default " +
             Hex(BitsOf(e.DefaultValue)) + " pos " + std::to_string(e.Pos) + (e.Running ? " busy" : "") + Note(e) +
             "\n";
  }

  TZEMathParse e;
  std::string trace;

 private:
  static void ZEMATH_REGISTER Receive(void* target, TData* value, uint16_t index) {
    Host& h = *static_cast<Host*>(target);
    h.trace += index == 0 ? " result" : " error";
    h.trace += value->Kind == dkReal ? " r" + Hex(BitsOf(value->RealValue)) : " i" + std::to_string(value->IntValue);
    h.trace += Note(h.e);
    if (h.inside_) h.trace += " (inside)";
    // A result goes on to a second receiver, as a host's handler may have
    // it forwarded: the dispatcher's forward step runs after the firing.
    if (index == 0) {
      value->Kind |= dkForward;
      value->NextLink = &h.forward_;
    }
  }

  static void ZEMATH_REGISTER Forwarded(void* target, TData* value, uint16_t) {
    static_cast<Host*>(target)->trace += " forwarded " + std::to_string(value->Kind);
  }

  static void ZEMATH_REGISTER Answer(void* target, TData* value, uint16_t index) {
    Host& h = *static_cast<Host*>(target);
    unsigned n = h.requests_++;
    h.trace += " data " + std::to_string(index + 1) + " under " + Hex(test::HostControlWord()) + " kind " +
               std::to_string(value->Kind) + " r" + Hex(BitsOf(value->RealValue));
    // -1, the smallest denormal, +0, -0, +inf, a quiet and a signalling NaN,
    // 2.5, 2^63, -inf, negative quiet and signalling NaNs, the largest and
    // the smallest normal, and 1e200, whose square overflows.
    static const uint64_t kReals[] = {0xBFF0000000000000, 0x0000000000000001, 0,
                                      0x8000000000000000, 0x7FF0000000000000, 0x7FF8000000000000,
                                      0x7FF0000000000001, 0x4004000000000000, 0x43E0000000000000,
                                      0xFFF0000000000000, 0xFFF8000000000000, 0xFFF0000000000001,
                                      0x7FEFFFFFFFFFFFFF, 0x0010000000000000, 0x6974E718D7D7625A};
    constexpr unsigned kCount = sizeof kReals / sizeof kReals[0];
    static const char* const kTexts[] = {"-1", "1e400", "abc", "2.5", "", "1e-400", "-0"};
    Value answer;
    switch (index) {
      case 0: answer = Real(kReals[n % kCount]); break;
      case 1: {
        TData inner;
        Fill(inner, Real(0x3FF0000000000000));
        h.inside_ = true;
        TZEMathParse::Calculate(&h.e, &inner, 0);  // refused: the element is busy
        h.inside_ = false;
        answer = Real(kReals[(n + 4) % kCount]);
        break;
      }
      default:
        answer.kind = Value::kText;
        answer.text = kTexts[n % 7];
        break;
    }
    Fill(*value, answer);
  }

  Road road_;
  TEventLink forward_ = MakeLink(Forwarded, this, 0);
  unsigned requests_ = 0;
  bool inside_ = false;
};

struct Case {
  std::string text;
  Value first, second;  // the values of the two requests with the text
  uint16_t cw;
  bool connected, realResult;
  std::string before = "%1";  // a request ahead of the two, under 0x037F
  Value beforeValue;
};

std::string Run(Road road, const Case& c) {
  Host h(road, c.connected, c.realResult);
  h.Request(c.before, c.beforeValue, 0x037F);
  h.Request(c.text, c.first, c.cw);
  h.Request(c.text, c.second, c.cw);
  return h.trace;
}

// A failure shows the case and both traces.
void ExpectSameOnBothRoads(const Case& c, int& failures) {
  std::string fastest = Run(Road::Fastest, c);
  std::string guarded = Run(Road::Guarded, c);
  std::string exact = Run(Road::Exact, c);
  std::string dispatched = Run(Road::ExactThroughTheDispatcher, c);
  if ((fastest == exact && guarded == exact && exact == dispatched) || ++failures > 10) return;
  ADD_FAILURE() << "text \"" << c.text << "\" under " << Hex(c.cw) << (c.connected ? ", links connected" : "")
                << (c.realResult ? "" : ", integer results") << "\nfastest:\n"
                << fastest << "guarded:\n"
                << guarded << "exact:\n"
                << exact << "exact, through the dispatcher:\n"
                << dispatched;
}

// Every combination of the six mask bits, each with one of the three
// precisions and one of the four rounding modes in turn, and the words hosts
// start with or tests use.
std::vector<uint16_t> ControlWords() {
  std::vector<uint16_t> words = {0x037F, 0x027F, 0x007F, 0x1332, 0x1322, 0x0F7F, 0x077F, 0x0B7F,
                                 0x1372, 0x1732, 0x1B32, 0x1F32, 0x1232, 0x1032, 0x1330, 0x135F};
  static const uint16_t kPrecision[] = {0x0300, 0x0200, 0x0000};
  for (uint16_t masks = 0; masks < 64; ++masks)
    words.push_back(static_cast<uint16_t>(0x0040 | masks | kPrecision[masks % 3] | (masks / 3 % 4) << 10));
  return words;
}

TEST(ModeEquivalence, TheCasesAReplayMustGetRight) {
  Value minusOne = Real(0xBFF0000000000000);
  Value one = Real(0x3FF0000000000000);
  std::vector<Case> cases = {
      // The first plain argument read consumes the request value.
      {"sqrt(%1)", minusOne, minusOne, 0x1332, false, true, "%1", {}},
      {"sqrt(%1) + %1", minusOne, one, 0x1332, false, true, "%1", {}},
      // %0 after a completed -1: a replay must not find the element marked
      // as after a failure, which would read DefaultValue instead.
      {"sqrt(%0)", one, one, 0x1332, false, true, "%1", minusOne},
      // The integer conversion at the end faults; LastResult was already
      // stored by then.
      {"1e19/(%0/1e19)", one, one, 0x1332, false, false, "1e19", one},
      {"%0 + 1e19", one, one, 0x1332, false, false, "1", one},
      // A flag raised before a call out: the run stops before the data request.
      {"1/0 + ln(0) + %1", one, one, 0x1332, true, true, "%1", {}},
      {"ln(0) + %3", one, one, 0x1332, true, true, "%1", {}},
      // After a call out the rest runs exactly: the text's overflow comes later.
      {"%3 * 1e308 * 10", one, one, 0x1332, true, true, "%1", {}},
      {"%2 + sqrt(-1)", one, one, 0x1332, true, true, "%1", {}},
      // A failure of the library's own after a flag went up.
      {"sqrt(-1) + )", one, one, 0x1332, false, true, "%1", {}},
      {"exp(1e5) + 7 div 0.4", one, one, 0x1332, false, true, "%1", {}},
  };
  int failures = 0;
  for (const Case& c : cases) ExpectSameOnBothRoads(c, failures);
}

TEST(ModeEquivalence, GeneratedTextsValuesAndWords) {
  const std::vector<uint16_t> words = ControlWords();
  TextGenerator gen(0x5EC1A7E);
  int failures = 0;
  for (int i = 0; i < 500; ++i) {
    Case c;
    c.text = gen.Text();
    c.connected = gen.Below(3) == 0;
    c.realResult = gen.Below(4) != 0;
    c.beforeValue = gen.RequestValue();
    // Every text under the words a host most likely has, and a few others.
    for (size_t w = 0; w < words.size(); ++w) {
      if (w >= 8 && gen.Below(8) != 0) continue;
      c.cw = words[w];
      c.first = gen.RequestValue();
      c.second = gen.RequestValue();
      ExpectSameOnBothRoads(c, failures);
    }
  }
}

}  // namespace
}  // namespace zemath
