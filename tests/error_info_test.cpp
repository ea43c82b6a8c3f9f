// The error details as a host reads them: zeErrorInfo of the built library,
// loaded at run time, after requests through both interfaces and inside
// their event procedures. Rows: every syntax error a host's request can
// reach, with its position and reason; missing data of the unconnected
// argument links; each numeric fault under a word that speculates and is
// replayed exactly (0x1332) and under one that keeps the exact mode
// (0x1322); a flag the host left pending; the completed state; and a
// request sent from the error event, whose details replace the first's.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/fpu.h"
#include "host/text_block.h"
#include "host/user_value.h"
#include "host_library.h"
#include "zemath.h"

namespace {

using zemath::host::FromUserValue;
using zemath::host::LoadHostControlWordKeepingFlags;
using zemath::host::RaiseHostException;
using zemath::host::SetHostControlWord;
using zemath::host::UserValueOf;
using zemath::test::Lib;

struct Info {
  int32_t kind, code, position;
  std::string reason;
  bool operator==(const Info&) const = default;
};

void PrintTo(const Info& i, std::ostream* os) {
  *os << "{kind " << i.kind << ", code " << i.code << ", at " << i.position << ", \"" << i.reason << "\"}";
}

const Info kCompleted = {-1, 0, 0, ""};

Info Syntax(int32_t position, const char* reason) { return {0, 34, position, reason}; }
Info Other(int32_t code, int32_t position, const char* reason) { return {1, code, position, reason}; }

// One project of either interface. Each request sets a text and sends the
// real 2.0 to method point 0; the event procedure records the event's kind
// (-1 for a result) and the details it reads there, then runs onEvent.
class Host {
 public:
  explicit Host(bool env) : env_(env) {
    value_.Kind = dkReal;
    std::memcpy(&value_.RealValue, &two_, sizeof two_);
    if (env_)
      Lib().zeDllInit(EnvEvent, nullptr, UserValueOf(this), &record_);
    else
      Lib().DllInit(PlainEvent, nullptr, UserValueOf(this));
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  const char* Name() const { return env_ ? "_ze_doWork" : "doWork"; }

  // The details of this host's project.
  Info Read() const {
    TZeErrorInfo info;
    std::memset(&info, 0x5A, sizeof info);
    Lib().zeErrorInfo(env_ ? record_ : nullptr, &info);
    EXPECT_NE(info.Reason, nullptr);
    return {info.Kind, info.Code, info.Position, info.Reason ? info.Reason : "(null)"};
  }

  void SetText(const std::string& text) {
    char* block = zemath::host::NewBlock(text, -1);
    if (env_) {
      TData v{};
      v.Kind = dkString;
      v.StrValue = block;
      Lib().zeDoWork(&v, 1, record_);
    } else {
      TDllData flat{dkString, {}, block};
      Lib().doWork(&flat, 1);
    }
    zemath::host::FreeBlock(block);
  }

  // Runs no x87 instruction of its own before the call, so that a flag the
  // host left pending meets the library first: the records are made once.
  void Calculate() {
    if (env_)
      Lib().zeDoWork(&value_, 0, record_);
    else
      Lib().doWork(&flat_, 0);
  }

  // The request under cw; the details afterwards, which must be what the
  // event procedure read.
  Info Run(const std::string& text, uint16_t cw = 0x037F) {
    SetText(text);
    seen.clear();
    SetHostControlWord(cw);
    Calculate();
    SetHostControlWord(0x037F);
    Info after = Read();
    EXPECT_EQ(seen.size(), 1u);
    if (seen.size() == 1) {
      EXPECT_EQ(seen[0].info, after) << "read inside the event procedure";
      EXPECT_EQ(seen[0].kind, after.kind) << "the event's error kind";
    }
    return after;
  }

  struct Seen {
    int32_t kind;  // the error event's value, -1 for a result
    Info info;
  };
  std::vector<Seen> seen;
  std::function<void()> onEvent;

 private:
  void Record(uint32_t index, int32_t errorKind) {
    seen.push_back({index == 1 ? errorKind : -1, Read()});
    if (onEvent) onEvent();
  }
  static void ZEMATH_CDECL PlainEvent(TDllData* d, uint32_t index, uintptr_t user) {
    int32_t kind = 0;
    if (d->Kind == dkInteger) std::memcpy(&kind, d->ValuePtr, sizeof kind);
    FromUserValue<Host>(user)->Record(index, kind);
  }
  static void ZEMATH_REGISTER EnvEvent(TData* v, uint32_t index, uintptr_t user) {
    FromUserValue<Host>(user)->Record(index, v->IntValue);
  }

  bool env_;
  THostRecord* record_ = nullptr;
  // The request's value, the real 2.0, in the record of either interface,
  // which a request does not change.
  double two_ = 2.0;
  TData value_{};
  const TDllData flat_{dkReal, {}, &two_};
};

class ErrorInfo : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ASSERT_EQ(Lib().error, ""); }
};

// Declared first, so that it runs before any DllInit of this process: the
// plain interface's project does not exist yet.
TEST(ErrorInfoBeforeInit, ThePlainInterfaceWithoutAProjectReadsAsCompleted) {
  ASSERT_EQ(Lib().error, "");
  TZeErrorInfo info;
  std::memset(&info, 0x5A, sizeof info);
  Lib().zeErrorInfo(nullptr, &info);
  EXPECT_EQ(info.Kind, -1);
  EXPECT_EQ(info.Code, 0);
  EXPECT_EQ(info.Position, 0);
  ASSERT_NE(info.Reason, nullptr);
  EXPECT_STREQ(info.Reason, "");
}

TEST_P(ErrorInfo, CompletedAndBeforeAnyRequest) {
  Host h(GetParam());
  EXPECT_EQ(h.Read(), kCompleted);
  EXPECT_EQ(h.Run("1 + %1"), kCompleted);
  EXPECT_EQ(h.Run("1 +"), Syntax(4, "unexpected end of text"));
  EXPECT_EQ(h.Run("sqrt(-1)"), kCompleted);  // masked: a NaN result clears the failure's details
  EXPECT_EQ(h.Read(), kCompleted);
}

// Every syntax error a host's request can reach, at the start of the token
// at which the evaluation stopped. The links of the project are unconnected,
// so the indexed forms end in missing data before their closing bracket.
TEST_P(ErrorInfo, EverySyntaxError) {
  struct Row {
    std::string text;
    Info info;
  };
  const Row rows[] = {
      {"", Syntax(1, "unexpected end of text")},
      {"   ", Syntax(4, "unexpected end of text")},
      {"1+2+", Syntax(5, "unexpected end of text")},
      {"2 3", Syntax(3, "operator expected")},
      {"(1))", Syntax(4, "operator expected")},
      {"1+)", Syntax(3, "operand expected")},
      {"1+*2", Syntax(3, "operand expected")},
      {"min()", Syntax(5, "operand expected")},
      {"round(2,)", Syntax(9, "operand expected")},
      {"2+foo", Syntax(3, "unknown name")},
      {"2 + Foo2 * 3", Syntax(5, "unknown name")},  // lower-cased in a copy, still at its place
      {"$", Syntax(1, "character not allowed")},
      {"2 + 3 # 4", Syntax(7, "character not allowed")},
      {"1 + (2 ?", Syntax(8, "character not allowed")},
      {"2*-3", Syntax(2, "sign right after an operator")},
      {"2 *  +3", Syntax(3, "sign right after an operator")},
      {"--3", Syntax(1, "sign right after an operator")},
      {"1 + .", Syntax(5, "malformed number")},
      {"3 * 2e", Syntax(5, "malformed number")},
      {"3 * 2 e x", Syntax(5, "malformed number")},  // the exponent copied without its blank
      {"(1 + 2", Syntax(7, "')' expected")},
      {"sin(1, 2)", Syntax(6, "')' expected")},
      {"sin 2", Syntax(5, "'(' expected")},
      {"atan(1)", Syntax(7, "',' expected")},
      {"1 + %x", Syntax(6, "argument number expected after '%'")},
      {"%", Syntax(2, "argument number expected after '%'")},
      {"2 * %3", Syntax(6, "no such argument")},
      {std::string(64, '(') + "1" + std::string(64, ')'), kCompleted},
      {std::string(65, '(') + "1" + std::string(65, ')'), Syntax(66, "nesting deeper than 64")},
      {std::string(32766, '1'), kCompleted},
      {std::string(32767, '1'), Syntax(1, "text longer than 32,766 characters")},
  };
  Host h(GetParam());
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << h.Name() << " \"" << row.text.substr(0, 20) << "\"");
    EXPECT_EQ(h.Run(row.text), row.info);
  }
}

TEST_P(ErrorInfo, MissingDataOfUnconnectedLinks) {
  struct Row {
    const char* text;
    Info info;
  };
  const Row rows[] = {
      {"1 + %1(2)", Other(10, 9, "no value for this index")},
      {"%2[1 + 1]", Other(10, 9, "no array for this argument")},
      {"%1[1, 2]", Other(10, 5, "no matrix for this argument")},
  };
  Host h(GetParam());
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << h.Name() << " \"" << row.text << "\"");
    EXPECT_EQ(h.Run(row.text), row.info);
  }
}

// Each fault at the token current when it was found: for an operator, the
// token after its right operand; in a literal, the literal; in a function,
// its ")".
// 0x1332 runs bare first and replays exactly; 0x1322 (underflow unmasked
// too) is exact throughout. Both must give the same details.
TEST_P(ErrorInfo, NumericFaultsOnBothModes) {
  struct Row {
    const char* text;
    Info info;
    bool underflow;  // an error only where underflow is unmasked
  };
  const Row rows[] = {
      {"ln(0) + 2", Other(12, 5, "Division by zero"), false},
      {"2 + ln(0)", Other(12, 9, "Division by zero"), false},
      {"1 + sqrt(-1)", Other(11, 12, "Invalid floating point operation"), false},
      {"0 * 1e400", Other(13, 5, "Floating point overflow"), false},
      {"1e308 * 10 - 1", Other(13, 12, "Floating point overflow"), false},
      {"7 div 0.4", Other(6, 10, "Division by zero"), false},
      {"round(1e19) + 1", Other(11, 11, "Invalid floating point operation"), false},
      {"1e-300 * 1e-300 + 1", Other(14, 17, "Floating point underflow"), true},
  };
  Host h(GetParam());
  for (const Row& row : rows)
    for (uint16_t cw : {uint16_t{0x1332}, uint16_t{0x1322}}) {
      SCOPED_TRACE(testing::Message() << h.Name() << " \"" << row.text << "\" under 0x" << std::hex << cw);
      EXPECT_EQ(h.Run(row.text, cw), row.underflow && cw == 0x1332 ? kCompleted : row.info);
    }
}

// A flag the host raised under a masking word and then unmasked: the
// request fails before its first token, with the flag's fault.
TEST_P(ErrorInfo, AFlagTheHostLeftPending) {
  struct Row {
    uint16_t flag, cw;
    int32_t code;
  };
  const Row rows[] = {{0x01, 0x1332, 11}, {0x04, 0x1332, 12}, {0x08, 0x1332, 13}, {0x10, 0x1322, 14}};
  Host h(GetParam());
  h.SetText("  2 + %1");
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << h.Name() << " flag 0x" << std::hex << row.flag);
    h.seen.clear();
    SetHostControlWord(0x037F);
    RaiseHostException(row.flag);
    LoadHostControlWordKeepingFlags(row.cw);
    h.Calculate();
    SetHostControlWord(0x037F);
    Info expected = Other(row.code, 1, "floating-point exception left pending by the host");
    EXPECT_EQ(h.Read(), expected);
    ASSERT_EQ(h.seen.size(), 1u);
    EXPECT_EQ(h.seen[0].info, expected);
  }
}

// The error event's procedure reads the failure's details, then sends the
// project a request that fails otherwise, whose own error event sends one
// that completes: each replaces what the one before it left, and the first
// request returns with the last one's details.
TEST_P(ErrorInfo, RequestsFromTheErrorEventReplaceTheDetails) {
  Host h(GetParam());
  int sent = 0;
  h.onEvent = [&] {
    if (sent == 0) {
      ++sent;
      h.SetText("%1 + (2");
      h.Calculate();
    } else if (sent == 1) {
      ++sent;
      h.SetText("%1 * 2");
      h.Calculate();
    }
  };
  h.SetText("1 + ln(0)");
  SetHostControlWord(0x1332);
  h.Calculate();
  SetHostControlWord(0x037F);
  ASSERT_EQ(h.seen.size(), 3u);
  EXPECT_EQ(h.seen[0].info, Other(12, 9, "Division by zero"));
  EXPECT_EQ(h.seen[1].info, Syntax(8, "')' expected"));
  EXPECT_EQ(h.seen[2].info, kCompleted);
  EXPECT_EQ(h.Read(), kCompleted);
}

// Each project keeps its own details, and the plain interface's its own.
TEST(ErrorInfoProjects, EachProjectHasItsOwn) {
  ASSERT_EQ(Lib().error, "");
  Host plain(false), first(true), second(true);
  EXPECT_EQ(first.Run("2+foo"), Syntax(3, "unknown name"));
  EXPECT_EQ(plain.Run("ln(0)", 0x1332), Other(12, 5, "Division by zero"));
  EXPECT_EQ(second.Run("2"), kCompleted);
  EXPECT_EQ(first.Read(), Syntax(3, "unknown name"));
  EXPECT_EQ(plain.Read(), Other(12, 5, "Division by zero"));
}

INSTANTIATE_TEST_SUITE_P(BothInterfaces, ErrorInfo, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Env" : "Plain"; });

}  // namespace
