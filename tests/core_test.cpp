// Tests of values, texts and links: the counted text blocks, TData's value
// semantics, the dispatcher and its forwarding chain, and the fire, fetch
// and conversion operations.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "armed_session.h"
#include "core/data.h"
#include "core/data_ops.h"
#include "core/link.h"
#include "core/text.h"
#include "host_fpu.h"
#include "platform/real_bits.h"

namespace zemath {
namespace {

// The dispatcher the library starts with, taken before any test installs
// the standard one.
const TDispatcher kDispatcherAtLoad = LinkDispatcher;

// A constant text as a host might place one: count -1, never counted or freed.
struct ConstantBlock {
  // Count, length and characters sit in the same order as in a counted block, so the address of
  // bytes works as a handle: the count lies 8 bytes below it and the length 4.
  int32_t count = -1;
  uint32_t length = 3;
  char bytes[4] = {'a', 'b', 'c', 0};
} constantBlock;
char* ConstantText() { return constantBlock.bytes; }

// Exponent all ones, quiet bit clear, fraction not zero. An x87 load as a double would set the
// quiet bit and turn it into 0x7FF8000000000001, so comparing bits shows whether a value went
// through the FPU.
constexpr uint64_t kSignallingNaN = 0x7FF0000000000001ull;

// A shared text whose count tells whether temporaries dropped their reference.
class SharedText {
 public:
  // The object keeps one reference of its own, so a count of 1 means that everyone else has let
  // go.
  SharedText() : handle_(text::New("shared")) {}
  ~SharedText() { text::Release(handle_); }
  // The caller owns the added reference and must release it or store it in a TData, whose
  // destructor releases it.
  char* Take() {
    text::AddRef(handle_);
    return handle_;
  }
  int32_t Count() const { return text::RefCount(handle_); }

 private:
  char* handle_;
};

// --- Text blocks ---------------------------------------------------------------

TEST(Text, BlockLayout) {
  char* h = text::New("hello");
  int32_t count;
  uint32_t length;
  // The header is read by raw offsets from the handle because hosts rely on this layout, not only
  // on the accessor functions.
  std::memcpy(&count, h - 8, 4);
  std::memcpy(&length, h - 4, 4);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(length, 5u);
  EXPECT_STREQ(h, "hello");  // zero-terminated
  EXPECT_EQ(text::View(h), "hello");
  text::Release(h);

  EXPECT_EQ(text::New(""), nullptr);  // the empty text is null
  EXPECT_EQ(text::View(nullptr), "");
  EXPECT_EQ(text::Length(nullptr), 0u);

  // Bytes are kept as they are, a zero byte inside included.
  char* z = text::New(std::string_view("a\0\xFF", 3));
  // View has to go by the stored length of 3; stopping at the first zero byte would give just "a".
  EXPECT_EQ(text::View(z), std::string_view("a\0\xFF", 3));
  text::Release(z);
}

TEST(Text, CountsAndConstants) {
  char* h = text::New("x");
  text::AddRef(h);
  EXPECT_EQ(text::RefCount(h), 2);
  text::Release(h);
  EXPECT_EQ(text::RefCount(h), 1);
  text::Release(h);  // freed

  // There is one Release more than there are AddRefs. If constants were counted, -1 would go to 0,
  // -1 and then -2, so the final -1 shows that the count was never written.
  text::AddRef(ConstantText());
  text::Release(ConstantText());
  text::Release(ConstantText());
  EXPECT_EQ(constantBlock.count, -1);

  // Null is the handle of the empty text, so both calls must accept it and do nothing.
  text::AddRef(nullptr);
  text::Release(nullptr);
}

// Four threads each add and drop 100000 references to one block. A lost update would leave the
// count off 1 or free the block while it is in use. The reference held by s keeps the count from
// reaching zero in between.
TEST(Text, CountsChangeAtomically) {
  SharedText s;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&s] {
      for (int i = 0; i < 100000; ++i) {
        char* h = s.Take();
        text::Release(h);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(s.Count(), 1);
}

// --- TData value semantics -------------------------------------------------------

TEST(TData, NewValueIsAllZero) {
  TData d;
  unsigned char zero[sizeof(TData)] = {};
  // This compares raw bytes, so padding has to be zero as well as the fields.
  EXPECT_EQ(std::memcmp(&d, zero, sizeof d), 0);
  EXPECT_EQ(d.Kind, dkNone);
}

TEST(TData, CopyAssignAndDropCountTheText) {
  SharedText a, b;
  {
    TData x;
    x.Kind = dkString;
    x.StrValue = a.Take();
    EXPECT_EQ(a.Count(), 2);

    TData y(x);  // copy shares
    EXPECT_EQ(a.Count(), 3);
    EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0);  // every field copied

    TData z;
    z.Kind = dkString;
    z.StrValue = b.Take();
    // The assignment must release the old text and take a reference to the new one: b falls from 2
    // to 1, and a rises from 3 to 4, held by a itself, x, y and z.
    z = x;  // drops b, shares a
    EXPECT_EQ(a.Count(), 4);
    EXPECT_EQ(b.Count(), 1);

    z = z;  // self-assignment changes nothing
    EXPECT_EQ(a.Count(), 4);
    // The reference dropped and the one added belong to the same block, so they cancel out and the
    // count stays at 4.
    z = y;  // the same block on both sides
    EXPECT_EQ(a.Count(), 4);
  }
  EXPECT_EQ(a.Count(), 1);
  EXPECT_EQ(b.Count(), 1);
}

TEST(TData, TextIsCountedWhateverTheKind) {
  // Only the kind's field has meaning, but the handle is always a reference.
  SharedText a;
  {
    TData x;
    x.Kind = dkInteger;
    x.StrValue = a.Take();
    TData y(x);
    EXPECT_EQ(a.Count(), 3);
  }
  EXPECT_EQ(a.Count(), 1);
}

TEST(TData, ConstantTextsAreNeverCounted) {
  {
    TData x;
    x.Kind = dkString;
    // The handle is stored without AddRef, yet three destructors will release it. That balances
    // only because a count of -1 is left alone; otherwise static memory would be freed.
    x.StrValue = ConstantText();
    TData y(x);
    TData z;
    z = y;
  }
  EXPECT_EQ(constantBlock.count, -1);
}

TEST(TData, CopiesMoveRealsAsBitPatterns) {
  TData x;
  x.Kind = dkReal;
  SetRealBits(x.RealValue, kSignallingNaN);
  TData y(x);
  TData z;
  z = x;
  EXPECT_EQ(RealBits(y.RealValue), kSignallingNaN);
  EXPECT_EQ(RealBits(z.RealValue), kSignallingNaN);
}

// --- Handlers used below -----------------------------------------------------------

// What a recording handler saw.
struct Seen {
  int calls = 0;
  void* target = nullptr;
  uint16_t index = 0;
  TData value;  // a copy of the value as it arrived
};

void ZEMATH_REGISTER Record(void* target, TData* value, uint16_t index) {
  Seen* seen = static_cast<Seen*>(target);
  ++seen->calls;
  seen->target = target;
  seen->index = index;
  // The assignment takes a reference of its own to any text, so the copy can still be read after
  // the sender's value is gone.
  seen->value = *value;
}

// Answers a request with the reply kept in its target.
struct Reply {
  Seen seen;
  TData answer;
};

void ZEMATH_REGISTER Answer(void* target, TData* value, uint16_t index) {
  Reply* reply = static_cast<Reply*>(target);
  // The request has to be recorded first, because the reply then overwrites the same value.
  Record(&reply->seen, value, index);
  *value = reply->answer;
}

// Stores a counted text into the value, then raises.
void ZEMATH_REGISTER StoreTextAndThrow(void* target, TData* value, uint16_t) {
  // StrValue is a bare handle here, so the old text is released by hand before it is replaced. The
  // reference from Take then belongs to the value, and whoever owns the value must drop it during
  // unwinding.
  text::Release(value->StrValue);
  value->StrValue = static_cast<SharedText*>(target)->Take();
  throw 42;
}

class Dispatch : public testing::Test {
 protected:
  // LinkDispatcher is global, and the test below puts back whatever it found there, so each
  // Dispatch test installs the standard one itself instead of relying on test order.
  void SetUp() override { InstallDispatcher(); }
};

// --- Dispatcher ------------------------------------------------------------------------

TEST(Dispatcher, DoesNothingUntilInstalled) {
  ASSERT_NE(kDispatcherAtLoad, &StandardDispatcher);
  // Saved because the variable is shared by all tests. From here on only EXPECT checks are used,
  // which do not leave the function, so a failed one still reaches the restoring line at the end.
  TDispatcher saved = LinkDispatcher;
  LinkDispatcher = kDispatcherAtLoad;

  Reply reply;
  // Had the handler run, v would come back as dkArray with 0x1234, so the dkInteger and 5 checked
  // below prove that it was not called.
  reply.answer.Kind = dkArray;
  reply.answer.IntValue = 0x1234;
  TEventLink link = MakeLink(Answer, &reply, 1);

  TData v;
  v.Kind = dkInteger;
  v.IntValue = 5;
  FireLink(link, v);
  FireInteger(link, 1);
  FireReal(link, 1.0);
  FetchData(v, link);  // no answer: the value stays as it was
  EXPECT_EQ(v.Kind, dkInteger);
  EXPECT_EQ(v.IntValue, 5);
  // The link is connected, so the request goes out as a new value. With nobody answering, that
  // value comes back still dkNone.
  TData r = FetchDataOr(v, link);
  EXPECT_EQ(r.Kind, dkNone);
  EXPECT_EQ(v.Kind, dkInteger);  // not consumed: the link is connected
  EXPECT_EQ(FetchArray(link), nullptr);
  EXPECT_EQ(FetchMatrix(link), nullptr);
  EXPECT_EQ(reply.seen.calls, 0);

  InstallDispatcher();
  EXPECT_EQ(LinkDispatcher, &StandardDispatcher);
  // The same link now reaches its handler, which shows that the silence before came from the
  // dispatcher and not from the link.
  FireLink(link, v);
  EXPECT_EQ(reply.seen.calls, 1);
  LinkDispatcher = saved;
}

TEST_F(Dispatch, CallsTheHandlerWithTargetValueAndIndex) {
  Seen seen;
  TEventLink link = MakeLink(Record, &seen, 0xBEEF);
  EXPECT_EQ(HandlerOf(link), &Record);
  EXPECT_EQ(link.Target, &seen);
  EXPECT_EQ(link.Index, 0xBEEF);
  TData v;
  v.Kind = dkInteger;
  v.IntValue = -7;
  FireLink(link, v);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.target, &seen);
  EXPECT_EQ(seen.index, 0xBEEF);
  EXPECT_EQ(seen.value.IntValue, -7);

  TEventLink unconnected{};  // zero-filled
  FireLink(unconnected, v);
  // The handler decides whether a link is connected. Dispatching on the target alone would call
  // through a null handler.
  unconnected.Target = &seen;  // a target alone does not connect it
  FireLink(unconnected, v);
  EXPECT_EQ(seen.calls, 1);
}

// A forwarding chain: each call sets dkForward and points NextLink at the
// next link, until the last one.
struct Chain {
  // Handlers leave pointers to these elements in NextLink, so the vector must not be resized while
  // a chain runs.
  std::vector<TEventLink> links;
  size_t calls = 0;
  size_t length = 0;
  size_t flagSeen = 0;      // calls that found dkForward still set
  size_t wrongLowBits = 0;  // calls that found the lower seven bits changed
  uintptr_t firstFrame = 0, lastFrame = 0;
};

void ZEMATH_REGISTER ForwardAlong(void* target, TData* value, uint16_t) {
  Chain* chain = static_cast<Chain*>(target);
  // Volatile keeps this variable in memory, so its address tells how deep the stack is at this
  // call.
  volatile char here = 0;
  uintptr_t frame = reinterpret_cast<uintptr_t>(&here);
  if (chain->calls == 0) chain->firstFrame = frame;
  chain->lastFrame = frame;
  if (value->Kind & dkForward) ++chain->flagSeen;
  // The mask removes dkForward, the top bit, and leaves the kind itself, which has to survive
  // every hop.
  if ((value->Kind & 0x7F) != dkString) ++chain->wrongLowBits;
  ++chain->calls;
  // The counter has already been raised, so it is the index of the next link: after the first call
  // it is 1 and links[1] follows. The last call finds it equal to length and leaves the flag
  // clear, which ends the chain.
  if (chain->calls < chain->length) {
    value->Kind |= dkForward;
    value->NextLink = &chain->links[chain->calls];
  }
}

TEST_F(Dispatch, ForwardingChainOfAMillionLinksRunsInOneFrame) {
  Chain chain;
  // The length is chosen so that a dispatcher that called itself for each link would use a new
  // frame a million times. That would show as differing frame addresses, or exhaust the stack.
  chain.length = 1000000;
  chain.links.assign(chain.length, MakeLink(ForwardAlong, &chain, 0));
  TData v;
  v.Kind = dkString;
  StandardDispatcher(chain.links[0], v);
  EXPECT_EQ(chain.calls, chain.length);
  EXPECT_EQ(chain.flagSeen, 0u);
  EXPECT_EQ(chain.wrongLowBits, 0u);
  EXPECT_EQ(chain.firstFrame, chain.lastFrame);  // no stack growth
  EXPECT_EQ(v.Kind, dkString);
}

void ZEMATH_REGISTER ForwardTo(void* target, TData* value, uint16_t) {
  // The target serves as the pointer to the next link and is only stored, never read through, so a
  // null or unconnected one can be passed here.
  value->Kind = dkInteger | dkForward;
  value->NextLink = static_cast<TEventLink*>(target);
}

TEST_F(Dispatch, ChainStopsAtANullOrUnconnectedNextLink) {
  TEventLink unconnected{};
  struct Row {
    const char* name;
    TEventLink* next;
  };
  const Row rows[] = {{"null NextLink", nullptr}, {"unconnected NextLink", &unconnected}};
  for (const Row& row : rows) {
    TEventLink link = MakeLink(ForwardTo, row.next, 0);
    TData v;
    // The dispatcher has to check the pointer before it looks at the link, then check that the
    // link is connected. In both rows it stops after one handler call.
    FireLink(link, v);
    EXPECT_EQ(v.Kind, dkInteger) << row.name;  // the flag cleared, the kind kept
    EXPECT_EQ(v.NextLink, row.next) << row.name;
  }
}

TEST_F(Dispatch, ChainForwardsToTheNextHandler) {
  Seen seen;
  TEventLink last = MakeLink(Record, &seen, 9);
  TEventLink first = MakeLink(ForwardTo, &last, 0);
  TData v;
  FireLink(first, v);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.index, 9);
  EXPECT_EQ(seen.value.Kind, dkInteger);  // flag already cleared
}

// --- Fire ------------------------------------------------------------------------------

TEST_F(Dispatch, FireIntegerAndFireRealSendNewValues) {
  Seen seen;
  TEventLink link = MakeLink(Record, &seen, 3);
  FireInteger(link, INT32_MIN);
  EXPECT_EQ(seen.value.Kind, dkInteger);
  EXPECT_EQ(seen.value.IntValue, INT32_MIN);
  EXPECT_EQ(seen.value.StrValue, nullptr);
  EXPECT_EQ(seen.value.NextLink, nullptr);
  EXPECT_EQ(RealBits(seen.value.RealValue), 0u);

  // The real arrives bit for bit: a signalling NaN stays signalling.
  double x;
  SetRealBits(x, kSignallingNaN);
  FireReal(link, x);
  EXPECT_EQ(seen.value.Kind, dkReal);
  EXPECT_EQ(RealBits(seen.value.RealValue), kSignallingNaN);
  // The INT32_MIN fired before must not show up here, since each firing starts from a new value.
  EXPECT_EQ(seen.value.IntValue, 0);
  EXPECT_EQ(seen.calls, 2);

  FireInteger(TEventLink{}, 1);  // unconnected: nothing happens
  EXPECT_EQ(seen.calls, 2);
}

TEST_F(Dispatch, TemporariesAreDroppedWhenAHandlerThrows) {
  SharedText s;
  TEventLink link = MakeLink(StoreTextAndThrow, &s, 0);
  struct Row {
    const char* name;
    // Lambdas without captures convert to this plain function pointer, so the five operations fit
    // in one table.
    void (*fire)(const TEventLink&);
  };
  const Row rows[] = {
      {"FireInteger", [](const TEventLink& l) { FireInteger(l, 1); }},
      {"FireReal", [](const TEventLink& l) { FireReal(l, 1.0); }},
      {"FetchArray", [](const TEventLink& l) { FetchArray(l); }},
      {"FetchMatrix", [](const TEventLink& l) { FetchMatrix(l); }},
      {"FetchDataOr",
       [](const TEventLink& l) {
         TData in;
         FetchDataOr(in, l);
       }},
  };
  for (const Row& row : rows) {
    EXPECT_THROW(row.fire(link), int) << row.name;
    // The handler left its reference in a temporary inside the operation. A count of 2 would mean
    // that unwinding skipped the temporary's destructor.
    EXPECT_EQ(s.Count(), 1) << row.name;
  }
}

// --- Fetch ------------------------------------------------------------------------------

TEST_F(Dispatch, FetchDataThroughAConnectedLinkIsRequestAndReply) {
  Reply reply;
  reply.answer.Kind = dkReal;
  SetRealBits(reply.answer.RealValue, 0x4045000000000000);  // 42.0
  TEventLink link = MakeLink(Answer, &reply, 2);
  TData v;
  v.Kind = dkReal;
  SetRealBits(v.RealValue, 0x4008000000000000);  // the request: 3.0
  FetchData(v, link);
  EXPECT_EQ(reply.seen.value.Kind, dkReal);  // the kind is not reset beforehand
  EXPECT_EQ(RealBits(reply.seen.value.RealValue), 0x4008000000000000u);
  EXPECT_EQ(RealBits(v.RealValue), 0x4045000000000000u);
}

TEST_F(Dispatch, FetchDataThroughAnUnconnectedLinkChangesOnlyTheKind) {
  SharedText s;
  TData v;
  v.Kind = dkString;
  v.IntValue = 77;
  char* h = s.Take();
  v.StrValue = h;
  SetRealBits(v.RealValue, kSignallingNaN);
  TEventLink next{};
  v.NextLink = &next;
  FetchData(v, TEventLink{});
  EXPECT_EQ(v.Kind, dkNone);
  EXPECT_EQ(v.IntValue, 77);
  EXPECT_EQ(v.StrValue, h);
  // One reference is held by s and one by v: the text stays with the value although its kind is
  // now dkNone.
  EXPECT_EQ(s.Count(), 2);
  EXPECT_EQ(RealBits(v.RealValue), kSignallingNaN);
  EXPECT_EQ(v.NextLink, &next);
}

TEST_F(Dispatch, FetchDataOrThroughAConnectedLinkAsksWithANewValue) {
  Reply reply;
  reply.answer.Kind = dkInteger;
  reply.answer.IntValue = 11;
  TEventLink link = MakeLink(Answer, &reply, 0);
  TData in;
  in.Kind = dkInteger;
  in.IntValue = 5;
  TData r = FetchDataOr(in, link);
  EXPECT_EQ(reply.seen.value.Kind, dkNone);
  EXPECT_EQ(reply.seen.value.IntValue, 0);
  EXPECT_EQ(r.Kind, dkInteger);
  EXPECT_EQ(r.IntValue, 11);
  EXPECT_EQ(in.Kind, dkInteger);  // not consumed
}

TEST_F(Dispatch, FetchDataOrThroughAnUnconnectedLinkConsumesTheIncomingValue) {
  SharedText s;
  TData noneDefault;
  TData realDefault;
  realDefault.Kind = dkReal;
  SetRealBits(realDefault.RealValue, 0x3FF0000000000000);
  struct Row {
    const char* name;
    const TData* fallback;
  };
  const Row rows[] = {{"no default", nullptr}, {"default of kind dkNone", &noneDefault}};
  for (const Row& row : rows) {
    TData in;
    in.Kind = dkString;
    in.StrValue = s.Take();
    in.IntValue = 3;
    {
      TData r = FetchDataOr(in, TEventLink{}, row.fallback);
      EXPECT_EQ(r.Kind, dkString) << row.name;
      EXPECT_EQ(r.StrValue, in.StrValue) << row.name;
      // The three references are those of s, in and r.
      EXPECT_EQ(s.Count(), 3) << row.name;  // the copy shares the text
      EXPECT_EQ(in.Kind, dkNone) << row.name;
      EXPECT_EQ(in.IntValue, 3) << row.name;  // only the kind changes
      // The first fetch set the kind of in to dkNone, so a value can be taken only once and the
      // second fetch finds none.
      TData again = FetchDataOr(in, TEventLink{}, row.fallback);
      EXPECT_EQ(again.Kind, dkNone) << row.name;
    }
  }
  EXPECT_EQ(s.Count(), 1);

  TData in;
  in.Kind = dkInteger;
  TData r = FetchDataOr(in, TEventLink{}, &realDefault);
  // A default with a kind other than dkNone wins over the incoming value, so r holds 1.0 and in
  // can still be fetched later.
  EXPECT_EQ(r.Kind, dkReal);
  EXPECT_EQ(RealBits(r.RealValue), 0x3FF0000000000000u);
  EXPECT_EQ(in.Kind, dkInteger);  // the default is taken instead
}

TEST_F(Dispatch, FetchArrayAndFetchMatrixWantTheExactKind) {
  struct Row {
    uint8_t answerKind;
    bool array, matrix;  // whether each returns the reference
  };
  const Row rows[] = {
      // clang-format off
      {dkArray, true, false},
      {dkMatrix, false, true},
      {dkInteger, false, false},
      {dkNone, false, false},
      {0x8D, true, false},  // dkForward set, NextLink null: cleared, leaving 13
      // clang-format on
  };
  // On x86-64 the address lies in RealValue's bytes, beyond 32 bits.
  const void* address = reinterpret_cast<void*>(static_cast<uintptr_t>(UINT64_C(0x7A11000000001000)));
  for (const Row& row : rows) {
    Reply reply;
    reply.answer.Kind = row.answerKind;
    // The helper stores the address where the platform keeps it, so the test needs no knowledge of
    // the field. An address above 32 bits would come back cut short if it went through IntValue.
    SetAccessorAddress(reply.answer, address);
    TEventLink link = MakeLink(Answer, &reply, 0);
    const void* expectArray = row.array ? address : nullptr;
    const void* expectMatrix = row.matrix ? address : nullptr;
    EXPECT_EQ(static_cast<const void*>(FetchArray(link)), expectArray) << int(row.answerKind);
    EXPECT_EQ(static_cast<const void*>(FetchMatrix(link)), expectMatrix) << int(row.answerKind);
    // Seen holds the latest request only, so this checks the one sent by FetchMatrix.
    EXPECT_EQ(reply.seen.value.Kind, dkNone);  // asked with a new value
  }
  EXPECT_EQ(FetchArray(TEventLink{}), nullptr);
  EXPECT_EQ(FetchMatrix(TEventLink{}), nullptr);
}

// --- DataToReal -----------------------------------------------------------------------

TEST(DataToReal, Table) {
  char* text25 = text::New("2.5");
  char* textWord = text::New("abc");
  struct Row {
    const char* name;
    uint8_t kind;
    int32_t intValue;
    char* str;
    uint64_t real;
    uint64_t result;
  };
  // Reals are given as bit patterns, so -0 differs from 0 and the NaN is never loaded. For
  // example, -2147483648 is -2^31: the exponent 1023 + 31 is 0x41E, and the sign bit makes it
  // 0xC1E. Kinds are matched exactly, so a dkForward bit still set gives 0, as an unknown kind
  // does.
  const Row rows[] = {
      {"dkInteger -2147483648", dkInteger, INT32_MIN, nullptr, 0, 0xC1E0000000000000},
      {"dkInteger 7", dkInteger, 7, nullptr, 0, 0x401C000000000000},
      {"dkString empty", dkString, 0, nullptr, 0, 0},
      {"dkString 2.5", dkString, 0, text25, 0, 0x4004000000000000},
      {"dkString abc", dkString, 0, textWord, 0, 0},
      {"dkString constant abc", dkString, 0, ConstantText(), 0, 0},
      {"dkReal signalling NaN", dkReal, 0, nullptr, kSignallingNaN, kSignallingNaN},
      {"dkReal -0", dkReal, 0, nullptr, 0x8000000000000000, 0x8000000000000000},
      {"dkNone", dkNone, 5, text25, 0x4008000000000000, 0},
      {"dkArray", dkArray, 0x1000, nullptr, 0x4008000000000000, 0},
      {"dkMatrix", dkMatrix, 0x1000, nullptr, 0x4008000000000000, 0},
      {"dkInteger with dkForward", dkInteger | dkForward, 5, nullptr, 0, 0},
      {"dkReal with dkForward", dkReal | dkForward, 0, nullptr, 0x4008000000000000, 0},
      {"unknown kind 5", 5, 5, nullptr, 0x4008000000000000, 0},
  };
  // This word unmasks the invalid operation, so a signalling NaN loaded as a double under it would
  // trap. The scope is declared before the session so that it is destroyed after it, and the
  // session ends while the host's word is still in force.
  test::HostControlWordScope host(0x1332);
  FpuSession fpu(test::NoFailureExpected());
  for (const Row& row : rows) {
    TData v;
    v.Kind = row.kind;
    v.IntValue = row.intValue;
    v.StrValue = row.str;
    // The destructor of v releases the text at the end of each pass. Without this extra reference
    // text25 would be freed after its first row, though a later row uses it again.
    text::AddRef(row.str);
    SetRealBits(v.RealValue, row.real);
    double r;
    // The result starts as a recognisable pattern, so a row that expects 0 passes only if
    // DataToReal really writes the zero.
    SetRealBits(r, 0xDEADBEEFDEADBEEF);
    DataToReal(fpu, v, r);
    EXPECT_EQ(RealBits(r), row.result) << row.name << std::hex << ": 0x" << RealBits(r);
  }
  // Back to the reference from New alone: the conversions neither kept nor dropped one.
  EXPECT_EQ(text::RefCount(text25), 1);
  text::Release(text25);
  text::Release(textWord);
}

}  // namespace
}  // namespace zemath
