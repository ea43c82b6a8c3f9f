// The expression element as a link sees it: settings, the Calculate and
// ChangeExpression inputs, exactly one output per request, failures, the
// integer result form, re-entry, and the host's control word afterwards.
#include <gtest/gtest.h>

#include <limits>
#ifndef _WIN32
#include <pthread.h>
#endif

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "calc/element.h"
#include "core/link.h"
#include "core/text.h"
#include "element_fixture.h"
#include "host_fpu.h"
#include "platform/exception.h"

namespace zemath::test {
namespace {

constexpr uint64_t kOne = 0x3FF0000000000000;
constexpr uint64_t kDegree = 0x3F91DF46A2529D39;

using Fires = std::vector<Fired>;

// ---------------------------------------------------------------- settings

TEST(ElementSettings, SetArgCountKeepsEntriesAndRefusesANegativeCount) {
  TZEMathParse e;
  e.SetArgCount(2);
  ASSERT_EQ(e.ArgLinks.size(), 2u);
  int target = 0;
  e.ArgLinks[0] = MakeLink(TZEMathParse::Calculate, &target, 9);
  e.ArgCache[1] = 4.0;
  e.ArgCached[1] = 1;

  e.SetArgCount(3);
  EXPECT_EQ(e.ArgCount, 3);
  ASSERT_EQ(e.ArgLinks.size(), 3u);
  ASSERT_EQ(e.ArgCache.size(), 3u);
  ASSERT_EQ(e.ArgCached.size(), 3u);
  EXPECT_EQ(e.ArgLinks[0].Target, &target);
  EXPECT_EQ(e.ArgLinks[0].Index, 9);
  EXPECT_EQ(Bits(e.ArgCache[1]), Bits(4.0));
  EXPECT_EQ(e.ArgCached[1], 1);
  EXPECT_FALSE(IsConnected(e.ArgLinks[2]));
  EXPECT_EQ(Bits(e.ArgCache[2]), 0u);
  EXPECT_EQ(e.ArgCached[2], 0);

  try {
    e.SetArgCount(-1);
    ADD_FAILURE() << "no range-check error";
  } catch (const Exception& x) {
    EXPECT_EQ(x.Code(), errRangeCheck);
  }
  EXPECT_EQ(e.ArgCount, 3);
  EXPECT_EQ(e.ArgLinks.size(), 3u);
  EXPECT_EQ(e.ArgCache.size(), 3u);
  EXPECT_EQ(e.ArgCached.size(), 3u);
  EXPECT_EQ(e.ArgLinks[0].Target, &target);

  e.SetArgCount(1);
  EXPECT_EQ(e.ArgCount, 1);
  EXPECT_EQ(e.ArgLinks.size(), 1u);
  EXPECT_EQ(e.ArgLinks[0].Target, &target);
  e.SetArgCount(0);
  EXPECT_TRUE(e.ArgLinks.empty() && e.ArgCache.empty() && e.ArgCached.empty());
}

TEST(ElementSettings, AngleModeZeroIsRadiansAnyOtherDegrees) {
  const struct {
    uint8_t mode;
    uint64_t factor;
  } rows[] = {{0, kOne}, {1, kDegree}, {2, kDegree}, {255, kDegree}, {0, kOne}};
  TZEMathParse e;
  for (const auto& row : rows) {
    e.SetAngleMode(row.mode);
    EXPECT_EQ(Bits(e.AngleFactor), row.factor) << "mode " << int(row.mode);
  }
}

TEST(ElementSettings, TextAndDefaultValueChangeOnlyWhatTheyName) {
  TZEMathParse e;
  e.Pos = 5;
  e.LastResult = 2.0;
  e.SetExprText("1 + 2");
  EXPECT_EQ(e.ExprText, std::string("1 + 2\x01"));
  EXPECT_EQ(e.Pos, 5);
  EXPECT_EQ(Bits(e.LastResult), Bits(2.0));

  e.SetExprText("");
  EXPECT_EQ(e.ExprText, std::string("\x01"));

  // The real arrives as it is, even a signalling NaN under a host word that
  // unmasks the invalid operation: it is never loaded into the FPU.
  double snan;
  SetBits(snan, kSignallingNaN);
  {
    HostControlWordScope host(0x1332);
    e.SetDefaultValue(snan);
  }
  EXPECT_EQ(Bits(e.DefaultValue), kSignallingNaN);
  EXPECT_EQ(Bits(e.LastResult), kSignallingNaN);
  EXPECT_EQ(e.Pos, -1);
}

// ---------------------------------------------------------------- requests

struct RequestRow {
  const char* text;
  Value request;
  uint16_t cw;
  Fires expected;
};

// One request each on an element with the library's settings: two
// unconnected arguments, real results, default 0, radians.
TEST(ElementRequests, LibrarySettings) {
  const RequestRow rows[] = {
      {"%1 + %2", Int(5), 0x037F, {Result(5.0)}},
      {"%2 + %1", Int(5), 0x037F, {Result(5.0)}},
      {"%1 * %1", Int(5), 0x037F, {Result(25.0)}},
      {"%1 + %2 + %1", Int(5), 0x037F, {Result(10.0)}},
      {"%2 * 2 + %1", Int(5), 0x037F, {Result(10.0)}},
      {"%1", Text("2.5"), 0x037F, {Result(2.5)}},
      {"%1 + %2", Text(""), 0x037F, {Result(0.0)}},
      {"%1 + %2", None(), 0x037F, {Result(0.0)}},
      {"%1", Real(-0.0), 0x037F, {Result(-0.0)}},
      {"%1", Int(-2147483647 - 1), 0x1332, {Result(-2147483648.0)}},
      // A value is fired as it came, bit for bit, whatever the word unmasks.
      {"%1", RealPattern(kSignallingNaN), 0x1332, {ResultBits(kSignallingNaN)}},
      {"%1", RealPattern(kQuietNaN), 0x037F, {ResultBits(kQuietNaN)}},
      {"1+", Int(5), 0x037F, {Error(0)}},
      {"%3", Int(5), 0x037F, {Error(0)}},
      {"%1(2)", Int(5), 0x037F, {Error(1)}},
      {"%1[2]", Int(5), 0x037F, {Error(1)}},
      {"%1[2, 3]", Int(5), 0x037F, {Error(1)}},
      // Numeric faults where the host's word unmasks them, default results
      // where it masks them.
      {"%1 * 1e308 * 10", Int(5), 0x1332, {Error(1)}},
      {"%1 * 1e308 * 10", Int(5), 0x037F, {ResultBits(kInfinity)}},
      {"7 div 0.4", Int(5), 0x037F, {Error(1)}},
      {"%1 / 3", Int(1), 0x027F, {ResultBits(0x3FD5555555555555)}},
  };
  for (const RequestRow& row : rows) {
    SCOPED_TRACE(row.text);
    ElementUnderTest t;
    EXPECT_EQ(t.Run(row.text, row.request, row.cw), row.expected) << "word " << std::hex << row.cw;
  }
}

TEST(ElementRequests, TheRequestValueIsCopiedNotConsumed) {
  ElementUnderTest t;
  t.Change(Text("%1 * 2"));
  TData request;
  Fill(request, Text("2.5"));
  char* handle = request.StrValue;
  {
    HostControlWordScope host(0x037F);
    FireLink(t.calculate, request);
  }
  EXPECT_EQ(t.fired, Fires{Result(5.0)});
  // The sender's value and text block are untouched; InData holds a block of
  // the element's own, whose kind the plain read consumed.
  EXPECT_EQ(request.Kind, dkString);
  EXPECT_EQ(request.StrValue, handle);
  EXPECT_EQ(text::RefCount(handle), 1);
  EXPECT_EQ(t.e.InData.Kind, dkNone);
  ASSERT_NE(t.e.InData.StrValue, nullptr);
  EXPECT_NE(t.e.InData.StrValue, handle);
  EXPECT_EQ(text::View(t.e.InData.StrValue), "2.5");
  // The next request replaces it, even when it fails.
  EXPECT_EQ(t.Run("1+", Int(4)), Fires{Error(0)});
  EXPECT_EQ(t.e.InData.Kind, dkInteger);
  EXPECT_EQ(t.e.InData.IntValue, 4);
  EXPECT_EQ(t.e.InData.StrValue, nullptr);
}

TEST(ElementRequests, MaskedFlagsStayRaisedForTheHost) {
  ElementUnderTest t;
  t.Change(Text("%1 / 3"));
  TData request;
  Fill(request, Int(1));
  HostControlWordScope host(0x037F);
  FireLink(t.calculate, request);
  EXPECT_EQ(HostStatusWord() & 0x3F, 0x20) << "the precision flag of 1 / 3";
  EXPECT_EQ(HostControlWord(), 0x037F);
}

// ---------------------------------------------------------------- integer results

struct IntegerRow {
  const char* text;
  uint16_t cw;
  Fired expected;
};

TEST(ElementRequests, IntegerResults) {
  const IntegerRow rows[] = {
      {"2.5", 0x037F, IntResult(2)},
      {"3.5", 0x037F, IntResult(4)},
      {"-2.5", 0x037F, IntResult(-2)},
      {"2.6", 0x037F, IntResult(3)},
      {"4294967301.0", 0x037F, IntResult(5)},
      {"2147483648.0", 0x037F, IntResult(-2147483647 - 1)},
      {"-2147483649.0", 0x037F, IntResult(2147483647)},
      {"1e19", 0x037F, IntResult(0)},  // masked: -2^63, whose low 32 bits are 0
      {"2.5", 0x1332, IntResult(2)},
      {"3.5", 0x1332, IntResult(4)},
      {"-2.5", 0x1332, IntResult(-2)},
      {"4294967301.0", 0x1332, IntResult(5)},
      {"2147483648.0", 0x1332, IntResult(-2147483647 - 1)},
      {"1e19", 0x1332, Error(1)},
      {"-1e19", 0x1332, Error(1)},
      // The host's rounding mode: toward zero, down, up.
      {"2.6", 0x0F7F, IntResult(2)},
      {"-2.5", 0x0F7F, IntResult(-2)},
      {"-2.5", 0x077F, IntResult(-3)},
      {"2.5", 0x0B7F, IntResult(3)},
  };
  for (const IntegerRow& row : rows) {
    SCOPED_TRACE(row.text);
    ElementUnderTest t;
    t.e.RealResult = false;
    EXPECT_EQ(t.Run(row.text, None(), row.cw), Fires{row.expected}) << "word " << std::hex << row.cw;
  }
}

TEST(ElementRequests, IntegerResultOfANaN) {
  ElementUnderTest t;
  t.e.RealResult = false;
  EXPECT_EQ(t.Run("%1", RealPattern(kQuietNaN), 0x037F), Fires{IntResult(0)});
  EXPECT_EQ(t.Run("%1", RealPattern(kQuietNaN), 0x1332), Fires{Error(1)});
}

// An unconvertible result is stored before the conversion fails, but the
// element is not made idle, so the next evaluation starts from DefaultValue.
TEST(ElementRequests, UnconvertibleResultIsKeptButNotIdle) {
  ElementUnderTest t;
  t.e.RealResult = false;
  t.e.SetDefaultValue(7.0);
  EXPECT_EQ(t.Run("1e19", None(), 0x1332), Fires{Error(1)});
  EXPECT_EQ(Bits(t.e.LastResult), Bits(1e19));
  EXPECT_GE(t.e.Pos, 0);
  EXPECT_EQ(t.Run("%0", None(), 0x1332), Fires{IntResult(7)});
}

// ---------------------------------------------------------------- sequences

struct Step {
  const char* text;  // sent through ChangeExpression first; null: none
  Value request;
  Fires expected;
};

void RunSteps(ElementUnderTest& t, std::initializer_list<Step> steps) {
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "step " << n++ << ": " << (s.text ? s.text : "(same text)"));
    if (s.text) t.Change(Text(s.text));
    EXPECT_EQ(t.Calculate(s.request), s.expected);
  }
}

// ---------------------------------------------------------- pending flags

// A flag a word unmasks while it is up: each of the three the session
// speculates on, and underflow under a word that keeps the exact mode. The
// expression raises it, masked, before its argument is read.
struct UnmaskedRaised {
  const char* name;
  const char* raising;  // raises the flag under a masked word
  uint16_t cw;          // a word that unmasks it
  uint16_t flag;
  uint16_t maskedUp;  // what else the raising leaves up, masked by cw
};
const UnmaskedRaised kUnmaskedRaised[] = {
    {"invalid", "sqrt(-1)", 0x1332, 0x01, 0},
    {"zero-divide", "ln(0)", 0x1332, 0x04, 0x20},
    {"overflow", "1e300*1e300", 0x1332, 0x08, 0x20},
    {"underflow", "1e-300*1e-300", 0x1322, 0x10, 0x20},
};

// The other side of an argument link that answers 3, optionally after
// loading a word of its own, and counts its calls.
struct LoadingSource {
  uint16_t load = 0;  // 0: loads nothing
  int calls = 0;
  TEventLink Link() { return MakeLink(Handle, this, 0); }
  static void ZEMATH_REGISTER Handle(void* target, TData* value, uint16_t) {
    auto* self = static_cast<LoadingSource*>(target);
    ++self->calls;
    if (self->load) SetHostControlWordKeepingFlags(self->load);
    Fill(*value, Int(3));
  }
  static void SetHostControlWordKeepingFlags(uint16_t cw) { asm volatile("fldcw %0" : : "m"(cw)); }
};

// The host left the flag pending: it raised it under the default word and
// loaded its own word over it. The request fails before its first token,
// reads no argument, and leaves the host's word and its other flags.
TEST(ElementPendingFlags, AFlagTheHostLeftPendingFailsTheRequest) {
  for (const UnmaskedRaised& row : kUnmaskedRaised) {
    SCOPED_TRACE(row.name);
    ElementUnderTest t;
    LoadingSource source;
    t.e.ArgLinks[0] = source.Link();
    for (auto calculate : {TZEMathParse::Calculate, &TZEMathParse::CalculateIn<FpuModeRequest::ExactOnly>}) {
      TData request;
      Fill(request, None());
      t.Change(Text(row.raising));
      SetHostControlWord(0x037F);
      FireLink(t.calculate, request);  // masked: a result, and the flag stays up
      t.Change(Text("%0 + %1"));
      t.fired.clear();
      LoadingSource::SetHostControlWordKeepingFlags(row.cw);
      ASSERT_NE(HostStatusWord() & 0x80, 0) << "the host's exception is pending";
      FireLink(MakeLink(calculate, &t.e, 0), request);
      uint16_t cw = HostControlWord();
      uint16_t sw = HostStatusWord();
      SetHostControlWord(0x037F);
      EXPECT_EQ(t.fired, Fires{Error(1)});
      EXPECT_EQ(cw, ReadBack(row.cw));
      EXPECT_EQ(sw & 0xFF, row.maskedUp) << std::hex << sw;
      EXPECT_EQ(t.e.Pos, 0);
      EXPECT_EQ(source.calls, 0);
    }
    EXPECT_EQ(t.Run("%0", None()), Fires{Result(0.0)});  // the default value after a failure
  }
}

// A link handler loads a word that unmasks a flag the evaluation raised
// before it: the evaluation fails with that fault when the handler returns,
// instead of trapping when the session masks again.
TEST(ElementPendingFlags, ALinkHandlerThatUnmasksARaisedFlagFailsTheRequest) {
  for (const UnmaskedRaised& row : kUnmaskedRaised) {
    SCOPED_TRACE(row.name);
    ElementUnderTest t;
    LoadingSource source;
    source.load = row.cw;
    t.e.ArgLinks[0] = source.Link();
    t.Change(Text((std::string(row.raising) + " + %1").c_str()));
    t.fired.clear();
    TData request;
    Fill(request, None());
    SetHostControlWord(0x037F);
    FireLink(t.calculate, request);
    uint16_t cw = HostControlWord();
    uint16_t sw = HostStatusWord();
    SetHostControlWord(0x037F);
    EXPECT_EQ(t.fired, Fires{Error(1)});
    EXPECT_EQ(source.calls, 1);
    EXPECT_EQ(cw, ReadBack(row.cw));  // the handler's word stays the host's
    EXPECT_EQ(sw & 0xFF, row.maskedUp) << std::hex << sw;
  }
}

TEST(ElementSequences, LastResultAndTheFallBackToDefaultValue) {
  {
    ElementUnderTest t;
    t.e.SetDefaultValue(7.0);
    RunSteps(t, {{"1+", None(), {Error(0)}}, {"%0 + 1", None(), {Result(8.0)}}});
  }
  {
    ElementUnderTest t;
    t.e.SetDefaultValue(7.0);
    RunSteps(t, {{"2 + 3", None(), {Result(5.0)}}, {"%0 + 1", None(), {Result(6.0)}}});
  }
  {
    ElementUnderTest t;
    t.e.SetDefaultValue(7.0);
    RunSteps(t, {{"%1(2)", None(), {Error(1)}}});
    t.e.SetDefaultValue(3.0);
    RunSteps(t, {{"%0", None(), {Result(3.0)}}});
  }
  {
    // ChangeExpression does not reset %0.
    ElementUnderTest t;
    RunSteps(t, {{"2*3", None(), {Result(6.0)}}, {"%0 + 1", None(), {Result(7.0)}}, {nullptr, None(), {Result(8.0)}}});
  }
}

TEST(ElementSequences, ChangeExpressionTakesOnlyTexts) {
  ElementUnderTest t;
  t.Change(Int(5));
  t.Change(Real(2.0));
  t.Change(None());
  EXPECT_EQ(t.e.ExprText, std::string("%1 + %2\x01"));
  EXPECT_EQ(t.Calculate(Int(5)), Fires{Result(5.0)});

  // The value given is not changed, and the text is taken up to its end.
  TData value;
  Fill(value, Text("%1 - 1"));
  char* handle = value.StrValue;
  FireLink(t.change, value);
  EXPECT_EQ(value.Kind, dkString);
  EXPECT_EQ(value.StrValue, handle);
  EXPECT_EQ(t.e.ExprText, std::string("%1 - 1\x01"));
  EXPECT_EQ(t.Calculate(Int(5)), Fires{Result(4.0)});

  t.Change(Text(""));
  EXPECT_EQ(t.e.ExprText, std::string("\x01"));
  EXPECT_EQ(t.Calculate(Int(5)), Fires{Error(0)});
}

// A new element without settings: no text, no arguments, integer results,
// Pos 0 (so its first evaluation starts from DefaultValue).
TEST(ElementSequences, AnElementThatNeverHadAText) {
  ElementUnderTest t(false);
  EXPECT_EQ(t.Calculate(Int(5)), Fires{Error(0)});
  EXPECT_EQ(t.e.Pos, 0);
  EXPECT_EQ(t.e.InData.Kind, dkInteger);

  ElementUnderTest u(false);
  u.e.LastResult = 5.0;
  RunSteps(u, {{"%0 + 1", None(), {IntResult(1)}}, {"%1", Int(5), {Error(0)}}, {"%0", None(), {IntResult(0)}}});
}

// ---------------------------------------------------------------- re-entry

TEST(ElementReentry, AResultReceiverSendsANewRequest) {
  ElementUnderTest t;
  bool sent = false;
  t.onFired = [&](const Fired&) {
    if (sent) return;
    sent = true;
    t.Change(Text("%1 * 2"));
    TData inner;
    Fill(inner, Int(21));
    FireLink(t.calculate, inner);
  };
  EXPECT_EQ(t.Calculate(Int(5)), (Fires{Result(5.0), Result(42.0)}));
  EXPECT_EQ(Bits(t.e.LastResult), Bits(42.0));
  EXPECT_EQ(t.e.Pos, -1);
  EXPECT_EQ(t.e.InData.Kind, dkNone);  // the inner request's value, consumed
}

TEST(ElementReentry, AnErrorReceiverSendsANewRequest) {
  ElementUnderTest t;
  t.Change(Text("1+"));
  bool sent = false;
  t.onFired = [&](const Fired&) {
    if (sent) return;
    sent = true;
    t.Change(Text("%0 + %1"));
    TData inner;
    Fill(inner, Int(2));
    FireLink(t.calculate, inner);
  };
  t.e.SetDefaultValue(7.0);
  EXPECT_EQ(t.Calculate(None(), 0x1332), (Fires{Error(0), Result(9.0)}));
  EXPECT_EQ(t.e.Pos, -1);
}

// What a receiver raises is not the evaluation's: it reaches the sender of
// the request, even one of the element's own error objects, and the element
// stays usable.
TEST(ElementReentry, AReceiverThatRaises) {
  ElementUnderTest t;
  t.onFired = [](const Fired&) { throw Exception(errSyntax, ""); };
  TData request;
  Fill(request, Int(5));
  {
    HostControlWordScope host(0x1332);
    EXPECT_THROW(FireLink(t.calculate, request), Exception);
    EXPECT_EQ(HostControlWord(), 0x1372);
  }
  EXPECT_EQ(t.fired, Fires{Result(5.0)});
  EXPECT_EQ(t.e.Running, nullptr);
  EXPECT_EQ(t.e.Pos, -1);

  t.Change(Text("1+"));
  t.onFired = [](const Fired&) { throw std::runtime_error("receiver"); };
  t.fired.clear();
  EXPECT_THROW(FireLink(t.calculate, request), std::runtime_error);
  EXPECT_EQ(t.fired, Fires{Error(0)});
  EXPECT_EQ(t.e.Running, nullptr);

  t.onFired = nullptr;
  EXPECT_EQ(t.Run("%1 + 1", Int(5)), Fires{Result(6.0)});
}

// A data link's handler that sends the evaluating element a request: the
// inner Calculate only reports error kind 1, and neither it nor an inner
// ChangeExpression changes anything; the outer evaluation goes on.
TEST(ElementReentry, RequestsFromInsideTheEvaluationChangeNothing) {
  struct Inside {
    ElementUnderTest* t;
    static void ZEMATH_REGISTER Read(void* target, TData* value, uint16_t) {
      ElementUnderTest& t = *static_cast<Inside*>(target)->t;
      TData text;
      Fill(text, Text("100"));
      FireLink(t.change, text);
      TData inner;
      Fill(inner, Int(99));
      FireLink(t.calculate, inner);
      value->Kind = dkInteger;
      value->IntValue = 4;
    }
  };
  ElementUnderTest t;
  Inside inside{&t};
  t.e.ArgLinks[0] = MakeLink(Inside::Read, &inside, 0);
  // %1 answers 4 after the inner requests; %2 still gets the outer request's 5.
  EXPECT_EQ(t.Calculate(Int(5), 0x1332), (Fires{Error(1), Result(9.0)}));
  EXPECT_EQ(t.e.ExprText, std::string("%1 + %2\x01"));
  EXPECT_EQ(t.e.Pos, -1);
  EXPECT_EQ(Bits(t.e.LastResult), Bits(9.0));
}

// The refused request's error comes with a note of its own, which its
// receiver and the handler that sent it read; the outer evaluation's
// outcome replaces it when that ends, completed or failed.
TEST(ElementReentry, ARefusedRequestIsNotedUntilTheEvaluationEnds) {
  struct Inside {
    ElementUnderTest* t;
    Noted afterInner;
    static void ZEMATH_REGISTER Read(void* target, TData* value, uint16_t) {
      auto* self = static_cast<Inside*>(target);
      TData inner;
      Fill(inner, Int(99));
      FireLink(self->t->calculate, inner);
      self->afterInner = NoteOf(self->t->e);
      value->Kind = dkInteger;
      value->IntValue = 4;
    }
  };
  const Noted refused = {241, 0, "request from inside the element's own evaluation"};
  ElementUnderTest t;
  Inside inside{&t, {}};
  t.e.ArgLinks[0] = MakeLink(Inside::Read, &inside, 0);
  EXPECT_EQ(t.Run("1 + (", Int(5)), Fires{Error(0)});  // a failure noted before
  EXPECT_EQ(t.Run("%1 + %2", Int(5), 0x1332), (Fires{Error(1), Result(9.0)}));
  EXPECT_EQ(t.notedAtFiring, (std::vector<Noted>{refused, Completed()}));
  EXPECT_EQ(inside.afterInner, refused);
  EXPECT_EQ(t.Run("%1 + )", Int(5)), (Fires{Error(1), Error(0)}));
  EXPECT_EQ(t.notedAtFiring, (std::vector<Noted>{refused, {34, 6, "operand expected"}}));
  EXPECT_EQ(NoteOf(t.e), (Noted{34, 6, "operand expected"}));
}

// A link's handler runs another element's evaluations, which fail in each
// way (a syntax error, a fault the host unmasks, missing data): each failure
// ends its own evaluation only, and the outer one goes on from the call out.
TEST(ElementReentry, AnotherElementFailsInsideALink) {
  struct Nested {
    ElementUnderTest* inner;
    static void ZEMATH_REGISTER Read(void* target, TData* value, uint16_t) {
      ElementUnderTest& inner = *static_cast<Nested*>(target)->inner;
      for (const char* text : {"1 +", "ln(0)", "%1(2)", "2 * %1"}) {
        inner.Change(Text(text));
        TData request;
        Fill(request, Int(3));
        FireLink(inner.calculate, request);  // under the host's word, as the link runs
      }
      value->Kind = dkInteger;
      value->IntValue = 4;
    }
  };
  ElementUnderTest outer, inner;
  Nested nested{&inner};
  outer.e.ArgLinks[0] = MakeLink(Nested::Read, &nested, 0);
  EXPECT_EQ(outer.Calculate(Int(5), 0x037F), (Fires{Result(9.0)}));
  EXPECT_EQ(inner.fired, (Fires{Error(0), Result(-std::numeric_limits<double>::infinity()), Error(1), Result(6.0)}));
  inner.fired.clear();
  EXPECT_EQ(outer.Calculate(Int(5), 0x1332), (Fires{Result(9.0)}));
  EXPECT_EQ(inner.fired, (Fires{Error(0), Error(1), Error(1), Result(6.0)}));
  // The outer evaluation's own failure, after the inner ones, ends the outer.
  inner.fired.clear();
  EXPECT_EQ(outer.Run("%1 + ln(0)", Int(5), 0x1332), (Fires{Error(1)}));
  EXPECT_EQ(inner.fired, (Fires{Error(0), Error(1), Error(1), Result(6.0)}));
  EXPECT_EQ(inner.e.Running, nullptr);
}

// Whatever a link's handler raises ends the evaluation as error kind 1, with
// the host's word back and the element usable.
TEST(ElementReentry, AForeignExceptionIsCaught) {
  struct Exhausted {
    static void ZEMATH_REGISTER Read(void*, TData*, uint16_t) { throw std::bad_alloc(); }
  };
  struct Odd {
    static void ZEMATH_REGISTER Read(void*, TData*, uint16_t) { throw 42; }
  };
  ElementUnderTest t;
  TData request;
  Fill(request, Int(5));
  for (TLinkHandler handler : {&Exhausted::Read, &Odd::Read}) {
    t.e.ArgLinks[1] = MakeLink(handler, nullptr, 0);
    t.fired.clear();
    t.notedAtFiring.clear();
    {
      HostControlWordScope host(0x1332);
      FireLink(t.calculate, request);
      EXPECT_EQ(HostControlWord(), 0x1372);
      EXPECT_EQ(HostStatusWord() & 0x0D, 0);
    }
    EXPECT_EQ(t.fired, Fires{Error(1)});
    // At the token after "%2", the end, where the handler was called.
    EXPECT_EQ(t.notedAtFiring, std::vector<Noted>{(Noted{240, 8, "exception from host code"})});
    EXPECT_EQ(t.e.Running, nullptr);
  }
  t.e.ArgLinks[1] = TEventLink{};
  EXPECT_EQ(t.Calculate(Int(5)), Fires{Result(5.0)});
}

#ifndef _WIN32
// A thread cancelled inside a link's handler (pthread_exit unwinds it) is not
// caught as an error: the unwinding goes on through the evaluation, which
// leaves the element idle, and the thread ends.
TEST(ElementReentry, AThreadEndedInsideALinkIsNotCaught) {
  struct Exit {
    static void ZEMATH_REGISTER Read(void*, TData*, uint16_t) { pthread_exit(nullptr); }
    static void* Run(void* target) {
      ElementUnderTest& t = *static_cast<ElementUnderTest*>(target);
      TData request;
      Fill(request, Int(5));
      FireLink(t.calculate, request);
      return &t;  // not reached
    }
  };
  ElementUnderTest t;
  t.e.ArgLinks[0] = MakeLink(Exit::Read, nullptr, 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, nullptr, Exit::Run, &t), 0);
  void* result = &t;
  ASSERT_EQ(pthread_join(thread, &result), 0);
  EXPECT_EQ(result, nullptr);
  EXPECT_TRUE(t.fired.empty());
  EXPECT_EQ(t.e.Running, nullptr);
  t.e.ArgLinks[0] = TEventLink{};
  EXPECT_EQ(t.Calculate(Int(5)), Fires{Result(5.0)});
}
#endif

}  // namespace
}  // namespace zemath::test
