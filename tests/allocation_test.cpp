// Requests allocate nothing: the heap allocations made while the library,
// loaded as a host loads it, answers a thousand requests of each expression of the
// benchmark's set through doWork, with integer and with real values, are
// counted (allocation_hooks.h), and there must be none; nor for failing
// requests of every kind, under the default host word and one that unmasks.
// A request whose allocation fails is an error, not an exception leaving the
// library.
#include <gtest/gtest.h>

#include <string>

#include "allocation_hooks.h"
#include "bench/expression_set.h"
#include "host/fpu.h"
#include "host_library.h"
#include "zemath.h"

namespace {

using zemath::bench::Expression;
using zemath::test::AllocationWindow;
using zemath::test::Lib;

struct Events {
  long results = 0;
  long errors = 0;
  int32_t errorKind = -1;  // the last error's kind
  double result = 0;       // the last result
} events;

void ZEMATH_CDECL OnEvent(TDllData* data, uint32_t index, uintptr_t) {
  if (index == 0 && data->Kind == dkReal) {
    ++events.results;
    events.result = *static_cast<const double*>(data->ValuePtr);
  } else {
    ++events.errors;
    if (data->Kind == dkInteger) events.errorKind = *static_cast<const int32_t*>(data->ValuePtr);
  }
}

class Allocations : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Lib().error, "");
    Lib().DllInit(OnEvent, nullptr, 0);
    ASSERT_TRUE(zemath::test::HookLibraryAllocations(Lib()));
    events = Events();
  }

  static void SetText(const std::string& text) {
    TDllData flat = {dkString, {0}, const_cast<char*>(text.c_str())};
    Lib().doWork(&flat, 1);
  }
};

// The counter sees the library's own allocations: a new text is copied into
// blocks of the library's.
TEST_F(Allocations, CountsTheLibrarysOwn) {
  long n;
  {
    AllocationWindow window;
    SetText("2*%1");
    n = window.Made();
  }
  EXPECT_GE(n, 1);
}

TEST_F(Allocations, NoneAcrossAThousandRequestsOfEachExpression) {
  int32_t integer = zemath::bench::kRequestInteger;
  double real = zemath::bench::kRequestValue;
  const TDllData requests[] = {{dkInteger, {0}, &integer}, {dkReal, {0}, &real}};
  for (const Expression& x : zemath::bench::ExpressionSet()) {
    for (const TDllData& request : requests) {
      SetText(x.text);
      events = Events();
      long n;
      {
        AllocationWindow window;
        for (int i = 0; i < 1000; ++i) Lib().doWork(&request, 0);
        n = window.Made();
      }
      EXPECT_EQ(n, 0) << x.name << (request.Kind == dkInteger ? ", integer" : ", real");
      EXPECT_EQ(events.results, 1000) << x.name;  // every request completed
      EXPECT_EQ(events.errors, 0) << x.name;
    }
  }
}

// Failing requests allocate nothing either: syntax errors, missing data, an
// integer division by zero, and faults the host unmasks (run a second time
// exactly after the speculating run): the benchmark's failure rows.
TEST_F(Allocations, NoneForFailingRequests) {
  double real = zemath::bench::kRequestValue;
  const TDllData request = {dkReal, {0}, &real};
  for (const zemath::bench::FailureRow& row : zemath::bench::FailureSet()) {
    SetText(row.failing);
    events = Events();
    long n;
    {
      zemath::host::HostControlWordScope host(row.cw);
      AllocationWindow window;
      for (int i = 0; i < 1000; ++i) Lib().doWork(&request, 0);
      n = window.Made();
    }
    EXPECT_EQ(n, 0) << row.failing << " under " << std::hex << row.cw;
    EXPECT_EQ(events.errors, 1000) << row.failing;
    EXPECT_EQ(events.errorKind, row.errorKind) << row.failing;
  }
}

// A token is a stretch of the text, copied only where the token is not
// written so in the expression: a name with capitals (lower-cased), a number
// with a blank in its exponent. Such a copy longer than the token buffer
// needs a block. When the block cannot be had, the request fails with error
// kind 1 (the name, which is no function, would otherwise be a syntax error)
// and the library goes on: the same request with memory gives its own
// outcome. Its error details name exhausted memory at the token's start. A
// long literal written without blanks needs no block at all.
TEST_F(Allocations, ALongTokenWithoutMemoryIsAnError) {
  struct Row {
    std::string text;
    bool copied;         // the token needs a block
    int kindWithMemory;  // -1: a result, 1.5
    int32_t position;    // where the token begins
  };
  const Row rows[] = {
      {"1.5e -" + std::string(40, '0'), true, -1, 1}, {"A" + std::string(60, 'B') + " + 1", true, 0, 1},
      {"  A" + std::string(60, 'B'), true, 0, 3},  // the first token, after blanks
      {"1 + " + std::string(60, 'B'), true, 0, 5},    {"0.5" + std::string(60, '0') + " + 1", false, -1, 0},
      {"1.5e-" + std::string(40, '0'), false, -1, 0},
  };
  double real = zemath::bench::kRequestValue;
  const TDllData request = {dkReal, {0}, &real};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Lib().DllInit(OnEvent, nullptr, 0);  // a new element, whose token has no block yet
    SetText(row.text);
    events = Events();
    long n;
    {
      AllocationWindow window(1);  // the token's block, if it needs one
      Lib().doWork(&request, 0);
      n = window.Made();
    }
    EXPECT_EQ(n, row.copied ? 1 : 0);
    if (row.copied) {
      EXPECT_EQ(events.errors, 1);
      EXPECT_EQ(events.errorKind, 1);
      TZeErrorInfo info;
      Lib().zeErrorInfo(nullptr, &info);
      EXPECT_EQ(info.Kind, 1);
      EXPECT_EQ(info.Code, 203);
      EXPECT_EQ(info.Position, row.position);
      EXPECT_STREQ(info.Reason, "out of memory");
      events = Events();
      Lib().doWork(&request, 0);
    }
    if (row.kindWithMemory < 0) {
      EXPECT_EQ(events.results, 1);
      EXPECT_EQ(events.result, 1.5);
    } else {
      EXPECT_EQ(events.errors, 1);
      EXPECT_EQ(events.errorKind, row.kindWithMemory);
    }
  }
}

}  // namespace
