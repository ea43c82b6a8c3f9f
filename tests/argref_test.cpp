// Argument references through real links: the argument number, the plain
// read with its per-evaluation cache and the hand-over of the request's value,
// the call, item and matrix forms with the order of their steps, and the
// accessor entries' calling convention, checked by hand-written entries.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "calc/element.h"
#include "core/accessor.h"
#include "core/link.h"
#include "element_fixture.h"
#include "host_fpu.h"
#include "platform/exception.h"

// The entries and their log, in accessor_entries.cpp.
extern "C" void fixture_get_item() asm("fixture_get_item");
extern "C" void fixture_get_cell() asm("fixture_get_cell");

namespace zemath::test {

// What one entry call found: keep in step with accessor_entries.cpp.
struct AccessorCall {
  uintptr_t arg0, arg1, arg2;  // the first three arguments' registers
  uintptr_t sp;                // on entry: the return address is at sp
  uintptr_t arg3;              // GetCell's output record (i386: the word at sp + 4)
  uint16_t cw;                 // the FPU control word the entry ran under
  uint8_t indexKind;           // GetItem: the index record's kind and real
  uint8_t outKind;             // the output record's kind on entry
  uint64_t indexBits;
  uint32_t entry;  // 1: GetItem, 2: GetCell
  uint8_t unused[sizeof(uintptr_t) == 4 ? 12 : 4];
};
struct AccessorLog {
  uint32_t calls;
  uint32_t result;  // EAX returned by GetItem
  uint8_t answerKind;
  uint8_t pad[3];
  int32_t answerInt;
  uint64_t answerBits;
  uint8_t pad2[8];
  AccessorCall call[4];
};
#ifdef __x86_64__
static_assert(sizeof(AccessorCall) == 64 && offsetof(AccessorCall, arg3) == 32 && offsetof(AccessorCall, cw) == 40 &&
              offsetof(AccessorCall, indexBits) == 48 && offsetof(AccessorCall, entry) == 56);
#else
static_assert(sizeof(AccessorCall) == 48 && offsetof(AccessorCall, arg3) == 16 && offsetof(AccessorCall, cw) == 20 &&
              offsetof(AccessorCall, indexBits) == 24 && offsetof(AccessorCall, entry) == 32);
#endif
static_assert(offsetof(AccessorLog, answerKind) == 8 && offsetof(AccessorLog, answerInt) == 12 &&
              offsetof(AccessorLog, answerBits) == 16 && offsetof(AccessorLog, call) == 32);

}  // namespace zemath::test

extern "C" zemath::test::AccessorLog fixture_log asm("fixture_log");

namespace zemath::test {
namespace {

using Fires = std::vector<Fired>;

// One request seen by a data link: which argument, the record's kind on
// arrival, and its real (the index of the call form).
struct Request {
  int source;
  uint8_t kind;
  uint64_t bits;
  bool operator==(const Request&) const = default;
};
Request Plain(int source) { return {source, dkNone, 0}; }
Request Call(int source, double index) { return {source, dkReal, Bits(index)}; }
using Journal = std::vector<Request>;

void PrintTo(const Request& r, std::ostream* os) {
  *os << "%" << r.source << (r.kind == dkNone ? " empty" : r.kind == dkReal ? " index " : " kind ");
  if (r.kind == dkReal) *os << "0x" << std::hex << r.bits << std::dec;
  if (r.kind != dkNone && r.kind != dkReal) *os << int(r.kind);
}

// The other side of an argument's data link. An empty record (a plain read,
// or a fetch of an array or matrix) gets `answer`; an index record is left as
// it is (echo), emptied, or overwritten with `answer`.
class Source {
 public:
  enum class Indexed { Echo, Empty, Answer };

  Source(int id, Journal& journal) : id_(id), journal_(journal) {}
  TEventLink Link() { return MakeLink(Handle, this, static_cast<uint16_t>(id_)); }

  TData answer;
  Indexed indexed = Indexed::Echo;
  uint16_t seenCw = 0;

 private:
  static void ZEMATH_REGISTER Handle(void* target, TData* value, uint16_t) {
    auto* self = static_cast<Source*>(target);
    self->seenCw = HostControlWord();
    self->journal_.push_back({self->id_, value->Kind, value->Kind == dkReal ? Bits(value->RealValue) : 0});
    if (value->Kind == dkNone || self->indexed == Indexed::Answer)
      *value = self->answer;
    else if (self->indexed == Indexed::Empty)
      value->Kind = dkNone;
  }

  int id_;
  Journal& journal_;
};

// An element with the library's settings whose arguments 1 and 2 can be
// connected to sources answering 3 and 4, and accessors served by the
// hand-written entries.
class ArgRefTest : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(&fixture_log, 0, sizeof fixture_log);
    Fill(one.answer, Int(3));
    Fill(two.answer, Int(4));
    array.GetItem = reinterpret_cast<TGetItem>(&fixture_get_item);
    // Contexts are pointer-sized: on x86-64 the high half must arrive too.
    array.Context = static_cast<uintptr_t>(UINT64_C(0x7A11C0DE5EED0001));
    matrix.GetCell = reinterpret_cast<TGetCell>(&fixture_get_cell);
    matrix.Context = static_cast<uintptr_t>(UINT64_C(0x7A11C0DE5EED0002));
  }

  void Connect(int connected) {
    t.e.ArgLinks[0] = connected & 1 ? one.Link() : TEventLink{};
    t.e.ArgLinks[1] = connected & 2 ? two.Link() : TEventLink{};
  }
  void ServeArray(Source& s) {
    s.answer.Kind = dkArray;
    SetAccessorAddress(s.answer, &array);
  }
  void ServeMatrix(Source& s) {
    s.answer.Kind = dkMatrix;
    SetAccessorAddress(s.answer, &matrix);
  }
  // What an entry delivers: the output record's kind and value, and the EAX
  // GetItem returns.
  void Deliver(uint8_t kind, uint64_t bits, int32_t integer = 0, uint32_t eax = 1) {
    fixture_log.answerKind = kind;
    fixture_log.answerBits = bits;
    fixture_log.answerInt = integer;
    fixture_log.result = eax;
  }

  ElementUnderTest t;
  Journal journal;
  Source one{1, journal};
  Source two{2, journal};
  TArrayAccessor array{};
  TMatrixAccessor matrix{};
};

// ---------------------------------------------------------------- numbers

TEST_F(ArgRefTest, ArgumentNumbers) {
  // %1 unconnected (it takes the request's 5), %2 answering 4, %0 is 7.
  const struct {
    const char* text;
    Fires expected;
  } rows[] = {
      {"%0", {Result(7.0)}},
      {"%00", {Result(7.0)}},
      {"%4294967296", {Result(7.0)}},  // wraps to 0
      {"%4294967298", {Result(4.0)}},  // wraps to 2
      {"%0 + %1", {Result(12.0)}},
      {"% 1", {Result(5.0)}},
      {"%\t2 * 3", {Result(12.0)}},
      {"%", {Error(0)}},
      {"%x", {Error(0)}},
      {"%1.5", {Error(0)}},
      {"%-1", {Error(0)}},
      {"%(1)", {Error(0)}},
      {"%3", {Error(0)}},
      {"%4294967295", {Error(0)}},  // wraps to -1
      {"%2147483648", {Error(0)}},  // wraps to -2147483648
      {"%0(1)", {Error(0)}},
      {"%0[1]", {Error(0)}},
      {"%1 %2", {Error(0)}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    ElementUnderTest u;
    u.e.SetDefaultValue(7.0);
    u.e.ArgLinks[1] = two.Link();
    EXPECT_EQ(u.Run(row.text, Int(5)), row.expected);
  }
}

TEST_F(ArgRefTest, NoArguments) {
  t.e.SetArgCount(0);
  t.e.SetDefaultValue(7.0);
  EXPECT_EQ(t.Run("%1", Int(5)), Fires{Error(0)});
  t.e.SetDefaultValue(7.0);
  EXPECT_EQ(t.Run("%0", Int(5)), Fires{Result(7.0)});
}

// ---------------------------------------------------------------- requests

struct RequestRow {
  const char* text;
  int connected;  // bit 0: %1 to the source answering 3, bit 1: %2 to the one answering 4
  Value request;
  Fires expected;
  Journal requests;
};

// Which requests go out, in which order, and what the references read.
TEST_F(ArgRefTest, PlainAndCallRequests) {
  const RequestRow rows[] = {
      // The request's value goes to the first unconnected plain reference.
      {"%1 + %2", 1, Int(5), {Result(8.0)}, {Plain(1)}},
      {"%1 + %2", 2, Int(5), {Result(9.0)}, {Plain(2)}},
      {"%2 + %1", 2, Int(5), {Result(9.0)}, {Plain(2)}},
      {"%1 + %2", 3, Int(5), {Result(7.0)}, {Plain(1), Plain(2)}},
      {"%1 * %1 + %1", 1, None(), {Result(12.0)}, {Plain(1)}},
      // Indexed reads are never cached; a plain read after one makes its own.
      {"%1(2) + %1(2)", 1, None(), {Result(4.0)}, {Call(1, 2), Call(1, 2)}},
      {"%1(2) + %1 + %1", 1, None(), {Result(8.0)}, {Call(1, 2), Plain(1)}},
      {"%1(2.5)", 1, None(), {Result(2.5)}, {Call(1, 2.5)}},
      {"%1(%2 - 1)", 3, None(), {Result(3.0)}, {Plain(2), Call(1, 3)}},
      {"%1[%2] + %2", 2, None(), {Error(1)}, {Plain(2)}},
      // The call form checks its ")" before the request goes out.
      {"%1(2", 1, None(), {Error(0)}, {}},
      {"%1(%2", 3, None(), {Error(0)}, {Plain(2)}},
      {"%1(2)", 0, None(), {Error(1)}, {}},
      // What was read before a failure has been asked for.
      {"%1 + %2 +", 3, None(), {Error(0)}, {Plain(1), Plain(2)}},
      // A source that answers with no array or matrix.
      {"%1[2]", 1, None(), {Error(1)}, {Plain(1)}},
      {"%1[2", 1, None(), {Error(1)}, {Plain(1)}},
      {"%1[2, 3]", 1, None(), {Error(1)}, {Plain(1)}},
      // No matrix: the second index is never read.
      {"%1[2, %2]", 3, None(), {Error(1)}, {Plain(1)}},
      {"%1[2, %2", 3, None(), {Error(1)}, {Plain(1)}},
  };
  for (const RequestRow& row : rows) {
    SCOPED_TRACE(row.text);
    ElementUnderTest u;
    journal.clear();
    u.e.ArgLinks[0] = row.connected & 1 ? one.Link() : TEventLink{};
    u.e.ArgLinks[1] = row.connected & 2 ? two.Link() : TEventLink{};
    EXPECT_EQ(u.Run(row.text, row.request), row.expected);
    EXPECT_EQ(journal, row.requests);
  }
}

TEST_F(ArgRefTest, EachEvaluationReadsAgain) {
  Connect(1);
  t.Change(Text("%1 * %1"));
  EXPECT_EQ(t.Calculate(None()), Fires{Result(9.0)});
  Fill(one.answer, Int(5));
  EXPECT_EQ(t.Calculate(None()), Fires{Result(25.0)});
  EXPECT_EQ(journal, (Journal{Plain(1), Plain(1)}));
}

TEST_F(ArgRefTest, CallFormAnswers) {
  const struct {
    Source::Indexed indexed;
    Value answer;
    const char* text;
    Fires expected;
  } rows[] = {
      {Source::Indexed::Echo, None(), "%1(7)", {Result(7.0)}},
      {Source::Indexed::Empty, None(), "%1(7)", {Error(1)}},
      {Source::Indexed::Answer, Int(-3), "%1(7)", {Result(-3.0)}},
      {Source::Indexed::Answer, Text("2.5"), "%1(7) * 2", {Result(5.0)}},
      {Source::Indexed::Answer, RealPattern(kSmallestDenormal), "%1(7)", {ResultBits(kSmallestDenormal)}},
      {Source::Indexed::Answer, None(), "%1(7)", {Error(1)}},
  };
  Connect(1);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    one.indexed = row.indexed;
    Fill(one.answer, row.answer);
    EXPECT_EQ(t.Run(row.text, None()), row.expected);
  }
}

// Errors raised by a link's handler end the evaluation as they are.
TEST_F(ArgRefTest, ErrorsFromALinkPassThrough) {
  struct Raising {
    static void ZEMATH_REGISTER Read(void* target, TData*, uint16_t) { throw *static_cast<Exception*>(target); }
  };
  const struct {
    Exception error;
    Fired expected;
  } rows[] = {
      {Exception(errSyntax, ""), Error(0)},
      {Exception(errNoData, ""), Error(1)},
      {Exception(errOverflow, "Floating point overflow"), Error(1)},
  };
  for (const auto& row : rows) {
    Exception error = row.error;
    t.e.ArgLinks[0] = MakeLink(Raising::Read, &error, 0);
    EXPECT_EQ(t.Run("2 * %1 + 1", None()), Fires{row.expected}) << int(error.Code());
    // Its code kept, at the token after the reference, where the link was read.
    EXPECT_EQ(NoteOf(t.e), (Noted{error.Code(), 8, "exception from host code"})) << int(error.Code());
  }
}

// ---------------------------------------------------------------- item form

TEST_F(ArgRefTest, ItemFormRegistersAndRecords) {
  ServeArray(one);
  Connect(1);
  Deliver(dkReal, Bits(42.0), 0, 0x12345601);  // only AL counts: true
  EXPECT_EQ(t.Run("%1[2.5] + 1", None(), 0x1332), Fires{Result(43.0)});
  ASSERT_EQ(fixture_log.calls, 1u);
  const AccessorCall& c = fixture_log.call[0];
  EXPECT_EQ(c.entry, 1u);
  EXPECT_EQ(c.arg0, array.Context);
  EXPECT_NE(c.arg1, 0u);
  EXPECT_NE(c.arg2, 0u);
  EXPECT_NE(c.arg1, c.arg2);
  EXPECT_EQ(c.indexKind, dkReal);
  EXPECT_EQ(c.indexBits, Bits(2.5));  // unrounded
  EXPECT_EQ(c.outKind, dkNone);
  EXPECT_EQ(c.cw, 0x1372);  // the host's own word
  EXPECT_EQ(journal, Journal{Plain(1)});
}

TEST_F(ArgRefTest, ItemFormOutcomes) {
  const struct {
    const char* text;
    uint32_t eax;  // returned by GetItem
    Value item;    // delivered into the output record
    Fires expected;
    uint32_t calls;
  } rows[] = {
      {"%1[2]", 1, Int(7), {Result(7.0)}, 1},
      {"%1[2]", 0xFFFFFF00, Int(7), {Error(1)}, 1},  // AL 0: no item
      {"%1[2]", 0x00000100, Int(7), {Error(1)}, 1},
      {"%1[2]", 1, None(), {Result(0.0)}, 1},  // an item left empty reads 0
      {"%1[2", 1, Int(7), {Error(0)}, 0},      // the array is there, the "]" is not
      {"%1[2, 3]", 1, Int(7), {Error(1)}, 0},  // an array is no matrix
      {"%1[1] + %1[2]", 1, Int(7), {Result(14.0)}, 2},
  };
  ServeArray(one);
  Connect(1);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    std::memset(&fixture_log, 0, sizeof fixture_log);
    Deliver(row.item.kind, row.item.bits, row.item.integer, row.eax);
    EXPECT_EQ(t.Run(row.text, None()), row.expected);
    EXPECT_EQ(fixture_log.calls, row.calls);
  }
}

// The index is evaluated first, then the array is asked for, then the item.
TEST_F(ArgRefTest, ItemFormOrder) {
  ServeArray(one);
  Connect(3);
  Deliver(dkInteger, 0, 11);
  EXPECT_EQ(t.Run("%1[%2] + %2", None()), Fires{Result(15.0)});
  EXPECT_EQ(journal, (Journal{Plain(2), Plain(1)}));
  ASSERT_EQ(fixture_log.calls, 1u);
  EXPECT_EQ(fixture_log.call[0].indexBits, Bits(4.0));
}

// ---------------------------------------------------------------- matrix form

TEST_F(ArgRefTest, MatrixFormRegistersAndStack) {
  ServeMatrix(one);
  Connect(1);
  Deliver(dkReal, Bits(9.5));
  EXPECT_EQ(t.Run("%1[2, -3] + %1[4, 5]", None(), 0x1332), Fires{Result(19.0)});
  ASSERT_EQ(fixture_log.calls, 2u);
  const AccessorCall& a = fixture_log.call[0];
  const AccessorCall& b = fixture_log.call[1];
  EXPECT_EQ(a.entry, 2u);
  EXPECT_EQ(a.arg0, matrix.Context);
  EXPECT_EQ(static_cast<int32_t>(a.arg1), 2);
  EXPECT_EQ(static_cast<int32_t>(a.arg2), -3);
  EXPECT_EQ(static_cast<int32_t>(b.arg1), 4);
  EXPECT_EQ(static_cast<int32_t>(b.arg2), 5);
  // The output record is the fourth argument (on i386 the one word on the
  // stack), and it arrives empty.
  EXPECT_NE(a.arg3, 0u);
  EXPECT_EQ(a.outKind, dkNone);
  EXPECT_EQ(a.cw, 0x1372);
  // Both references call from the same depth, the entry's own removal of
  // its argument (ret 4 on i386) left the evaluation intact, and the record
  // is the caller's, on its stack above the return address.
  EXPECT_EQ(a.sp, b.sp);
  EXPECT_GT(a.arg3, a.sp + sizeof(uintptr_t));
  EXPECT_EQ(a.arg3, b.arg3);
}

// How far the stack pointer moves over one call of an entry made through the
// library's own entry types, as the evaluator makes it. Inside the evaluation
// the caller restores its stack from its frame pointer, which would hide a
// caller that removed GetCell's argument a second time (on i386, where the
// entry removes it); here nothing does. Not instrumented in the sanitizer
// build, whose checks would make the compiler pad the outgoing arguments and
// undo the padding only on return.
#define ZE_UNINSTRUMENTED __attribute__((no_sanitize("address", "undefined")))
#ifdef __x86_64__
#define ZE_READ_SP(sp) asm volatile("movq %%rsp, %0" : "=r"(sp) : : "memory")
#else
#define ZE_READ_SP(sp) asm volatile("movl %%esp, %0" : "=r"(sp) : : "memory")
#endif
[[gnu::noinline]] ZE_UNINSTRUMENTED intptr_t StackDriftOverGetCell(const TMatrixAccessor& m, TData& out) {
  uintptr_t before, after;
  ZE_READ_SP(before);
  m.GetCell(m.Context, 1, 2, &out);
  ZE_READ_SP(after);
  return static_cast<intptr_t>(after - before);
}

[[gnu::noinline]] ZE_UNINSTRUMENTED intptr_t StackDriftOverGetItem(const TArrayAccessor& a, TData& index, TData& out) {
  uintptr_t before, after;
  ZE_READ_SP(before);
  a.GetItem(a.Context, &index, &out);
  ZE_READ_SP(after);
  return static_cast<intptr_t>(after - before);
}

TEST_F(ArgRefTest, EntryCallsLeaveTheStackAsTheyFoundIt) {
  Deliver(dkInteger, 0, 1);
  TData index, out;
  EXPECT_EQ(StackDriftOverGetCell(matrix, out), 0);
  EXPECT_EQ(StackDriftOverGetItem(array, index, out), 0);
  ASSERT_EQ(fixture_log.calls, 2u);
  EXPECT_EQ(fixture_log.call[0].arg3, reinterpret_cast<uintptr_t>(&out));
  EXPECT_EQ(fixture_log.call[0].arg0, matrix.Context);
  EXPECT_EQ(fixture_log.call[1].arg1, reinterpret_cast<uintptr_t>(&index));
  EXPECT_EQ(fixture_log.call[1].arg2, reinterpret_cast<uintptr_t>(&out));
}

TEST_F(ArgRefTest, MatrixIndicesRoundInTheHostsMode) {
  const struct {
    const char* i;
    const char* j;
    uint16_t cw;
    int32_t x, y;
  } rows[] = {
      // clang-format off
      {"1.5", "2.5", 0x037F, 2, 2},
      {"-0.5", "3", 0x037F, 0, 3},
      {"2.6", "-2.5", 0x037F, 3, -2},
      {"4294967301.0", "2147483648.0", 0x037F, 5, -2147483647 - 1},
      {"1e19", "1", 0x037F, 0, 1},  // masked invalid: -2^63, low bits 0
      {"1.5", "-0.5", 0x077F, 1, -1},
      {"2.5", "-2.5", 0x0F7F, 2, -2},
      {"1.5", "-0.5", 0x0B7F, 2, 0},
      {"1.5", "2.5", 0x1332, 2, 2},
      // clang-format on
  };
  ServeMatrix(one);
  Connect(1);
  for (const auto& row : rows) {
    std::string text = std::string("%1[") + row.i + ", " + row.j + "]";
    SCOPED_TRACE(text);
    std::memset(&fixture_log, 0, sizeof fixture_log);
    Deliver(dkInteger, 0, 1);
    EXPECT_EQ(t.Run(text.c_str(), None(), row.cw), Fires{Result(1.0)}) << std::hex << row.cw;
    ASSERT_EQ(fixture_log.calls, 1u);
    EXPECT_EQ(static_cast<int32_t>(fixture_log.call[0].arg1), row.x);
    EXPECT_EQ(static_cast<int32_t>(fixture_log.call[0].arg2), row.y);
  }
}

TEST_F(ArgRefTest, MatrixFormOutcomes) {
  const struct {
    const char* text;
    uint16_t cw;
    Value cell;
    Fires expected;
    uint32_t calls;
    Journal requests;
  } rows[] = {
      {"%1[1, 2]", 0x037F, Int(6), {Result(6.0)}, 1, {Plain(1)}},
      {"%1[1, 2]", 0x037F, None(), {Error(1)}, 1, {Plain(1)}},  // no cell delivered
      {"%1[1e19, 2]", 0x1332, Int(6), {Error(1)}, 0, {Plain(1)}},
      {"%1[1, 2", 0x037F, Int(6), {Error(0)}, 0, {Plain(1)}},
      {"%1[1, %2", 0x037F, Int(6), {Error(0)}, 0, {Plain(1), Plain(2)}},
      {"%1[1]", 0x037F, Int(6), {Error(1)}, 0, {Plain(1)}},  // a matrix is no array
  };
  ServeMatrix(one);
  Connect(3);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    std::memset(&fixture_log, 0, sizeof fixture_log);
    journal.clear();
    Deliver(row.cell.kind, row.cell.bits, row.cell.integer);
    EXPECT_EQ(t.Run(row.text, None(), row.cw), row.expected);
    EXPECT_EQ(fixture_log.calls, row.calls);
    EXPECT_EQ(journal, row.requests);
  }
}

// What a failed item or matrix read leaves in the element's note: missing
// data at the token current when it was found, and the closing bracket that
// these forms check only once they have had their accessor.
TEST_F(ArgRefTest, FailedIndexedReadsAreNoted) {
  const struct {
    const char* text;
    uint32_t eax;  // returned by GetItem
    Value delivered;
    Noted noted;
  } rows[] = {
      {"1 + %1[2]", 0, Int(7), {10, 9, "no value for this item"}},
      {"%2[1, 2]", 1, None(), {10, 8, "no value for this cell"}},
      {"%1[1, 2]", 1, Int(7), {10, 5, "no matrix for this argument"}},
      {"%2[1]", 1, Int(7), {10, 5, "no array for this argument"}},
      {"%1[2", 1, Int(7), {34, 5, "']' expected"}},
      {"%2[1, 2 ;", 1, Int(7), {34, 9, "character not allowed"}},
      {"%2[1, 2", 1, Int(7), {34, 8, "']' expected"}},
      {"%1[2] + %2[1, 2]", 1, Int(7), Completed()},
  };
  ServeArray(one);
  ServeMatrix(two);
  Connect(3);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    Deliver(row.delivered.kind, row.delivered.bits, row.delivered.integer, row.eax);
    t.Run(row.text, None());
    EXPECT_EQ(t.notedAtFiring, std::vector<Noted>{row.noted});
  }
}

// ---------------------------------------------------------------- host's control word

// Links and entries run under the host's own word; once they return, the
// evaluation's own fault checks are back in force.
TEST_F(ArgRefTest, CalledCodeRunsUnderTheHostsWord) {
  Connect(3);
  for (uint16_t cw : {0x1332, 0x0F7F, 0x027F}) {
    one.seenCw = two.seenCw = 0;
    EXPECT_EQ(t.Run("%1 + %2(1)", None(), cw), Fires{Result(4.0)});
    EXPECT_EQ(one.seenCw, ReadBack(cw)) << std::hex << cw;
    EXPECT_EQ(two.seenCw, ReadBack(cw)) << std::hex << cw;
  }
  EXPECT_EQ(t.Run("%2(1) * 1e308 * 10", None(), 0x1332), Fires{Error(1)});
  EXPECT_EQ(t.Run("%2(1) * 1e308 * 10", None(), 0x037F), Fires{ResultBits(kInfinity)});
  EXPECT_EQ(t.Run("%1 * 1e308 * 10", None(), 0x1332), Fires{Error(1)});

  ServeMatrix(one);
  Deliver(dkInteger, 0, 1);
  EXPECT_EQ(t.Run("%1[1, 1] * 1e308 * 10", None(), 0x1332), Fires{Error(1)});
  EXPECT_EQ(fixture_log.call[0].cw, 0x1372);
  ServeArray(one);
  EXPECT_EQ(t.Run("%1[1] * 1e308 * 10", None(), 0x1332), Fires{Error(1)});
  EXPECT_EQ(fixture_log.call[1].cw, 0x1372);
}

}  // namespace
}  // namespace zemath::test
