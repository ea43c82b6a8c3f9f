// The library as a host sees it: loaded at run time from the build directory
// (dlopen / LoadLibraryA), its exports resolved by name, and driven through
// both interfaces with nothing but the records and types of zemath.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <float.h>
#endif

#include "host/fpu.h"
#include "host/text_block.h"
#include "host_library.h"
#include "zemath.h"

#ifdef __i386__
// tests/host_thunk.S: calls fn in the register convention, returns the bytes
// it left on the stack.
extern "C" int32_t ze_call_register(const void* fn, uint32_t eax, uint32_t edx, uint32_t ecx, const uint32_t* stack,
                                    uint32_t count);
#endif

namespace {

using zemath::host::CountOf;
using zemath::host::FreeBlock;
using zemath::host::Library;
using zemath::host::NewBlock;
using zemath::test::Lib;

uint64_t Bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// An address the library must not read: ValuePtr of a kind that has none.
const void* const kUnreadable = reinterpret_cast<const void*>(uintptr_t{1});

// Every padding byte of a flat record (3 on i386, 7 on x86-64) is zero.
bool PadIsZero(const TDllData& d) {
  for (uint8_t b : d.Pad)
    if (b != 0) return false;
  return true;
}

// ---- What the host procedures saw ------------------------------------------

struct Event {
  char proc;           // which host procedure was called
  const void* record;  // the address it was given
  uint32_t index;
  uintptr_t user;
  uint8_t kind;
  bool padZero;  // flat records only: the padding bytes
  int32_t integer;
  uint64_t real;
  std::string text;
};
std::vector<Event> events;

void RecordFlat(char proc, TDllData* d, uint32_t index, uintptr_t user) {
  Event e{proc, d, index, user, d->Kind, PadIsZero(*d), 0, 0, {}};
  if (d->Kind == dkInteger) std::memcpy(&e.integer, d->ValuePtr, 4);
  if (d->Kind == dkReal) std::memcpy(&e.real, d->ValuePtr, 8);
  if (d->Kind == dkString) e.text = static_cast<const char*>(d->ValuePtr);
  events.push_back(e);
}

void RecordValue(char proc, TData* v, uint32_t index, uintptr_t user) {
  Event e{proc, v, index, user, v->Kind, true, v->IntValue, 0, {}};
  std::memcpy(&e.real, &v->RealValue, 8);
  events.push_back(e);
}

void ZEMATH_CDECL PlainEventA(TDllData* d, uint32_t index, uintptr_t user) { RecordFlat('A', d, index, user); }
void ZEMATH_CDECL PlainEventB(TDllData* d, uint32_t index, uintptr_t user) { RecordFlat('B', d, index, user); }
void ZEMATH_CDECL PlainData(TDllData* d, uint32_t index, uintptr_t user) { RecordFlat('D', d, index, user); }
void ZEMATH_REGISTER EnvEvent(TData* v, uint32_t index, uintptr_t user) { RecordValue('E', v, index, user); }
void ZEMATH_REGISTER EnvData(TData* v, uint32_t index, uintptr_t user) { RecordValue('D', v, index, user); }

void ExpectResult(const Event& e, double x) {
  EXPECT_EQ(e.index, 0u);
  EXPECT_EQ(e.kind, dkReal);
  EXPECT_EQ(e.real, Bits(x)) << "expected " << x;
}

void ExpectError(const Event& e, int32_t kind) {
  EXPECT_EQ(e.index, 1u);
  EXPECT_EQ(e.kind, dkInteger);
  EXPECT_EQ(e.integer, kind);
}

// ---- Values a host sends ---------------------------------------------------

struct Value {
  uint8_t kind;
  int32_t integer = 0;
  double real = 0;
  const char* text = nullptr;
};
Value None() { return {dkNone}; }
Value Int(int32_t n) { return {dkInteger, n}; }
Value Real(double x) { return {dkReal, 0, x}; }
Value Text(const char* s) { return {dkString, 0, 0, s}; }
Value OtherKind(uint8_t kind) { return {kind}; }

// A flat record for v, pointing into storage that lives as long as v's copy.
struct Flat {
  explicit Flat(const Value& v) : value(v) {
    record.Kind = v.kind;
    std::memset(record.Pad, 0xAA, sizeof record.Pad);
    switch (v.kind) {
      case dkInteger: record.ValuePtr = &value.integer; break;
      case dkReal: record.ValuePtr = &value.real; break;
      case dkString: record.ValuePtr = const_cast<char*>(value.text); break;
      default: record.ValuePtr = const_cast<void*>(kUnreadable); break;
    }
  }
  Flat(const Flat&) = delete;
  Flat& operator=(const Flat&) = delete;
  Value value;
  TDllData record;
};

void Send(uint32_t index, const Value& v) {
  Flat flat(v);
  Lib().doWork(&flat.record, index);
}

bool plainInitDone = false;

class PlainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Lib().error, "");
    Lib().DllInit(PlainEventA, PlainData, 0x1234);
    plainInitDone = true;
    events.clear();
  }
};

// ---- Plain interface -------------------------------------------------------

// Declared first, so that it runs while the library is freshly loaded.
TEST(PlainBeforeInit, CallsDoNothingAndGetVarAnswers) {
  ASSERT_EQ(Lib().error, "");
  if (plainInitDone) GTEST_SKIP() << "a DllInit already ran in this process";
  events.clear();
  Send(0, Int(5));
  Send(1, Text("2"));
  EXPECT_TRUE(events.empty());
  Flat flat(Int(7));
  Lib().GetVar(&flat.record, 0);
  EXPECT_EQ(flat.record.Kind, dkInteger);
  EXPECT_EQ(*static_cast<const int32_t*>(flat.record.ValuePtr), 7);
}

// The road of one request: dkInteger 5 with "%1 + %2" comes back once, as
// dkReal 5.0 at event point 0, through the event procedure with the user value.
TEST_F(PlainTest, OneRequestComesBackAsOneResult) {
  Send(0, Int(5));
  ASSERT_EQ(events.size(), 1u);
  const Event& e = events[0];
  EXPECT_EQ(e.proc, 'A');
  EXPECT_EQ(e.user, 0x1234u);
  EXPECT_TRUE(e.padZero);
  ExpectResult(e, 5.0);
}

struct Row {
  std::optional<Value> expression;  // sent to method point 1 first, if any
  Value request;                    // then sent to method point 0
  bool error;
  double result;      // event point 0
  int32_t errorKind;  // event point 1
};

TEST_F(PlainTest, RequestsGiveOneEventEach) {
  const Row rows[] = {
      {std::nullopt, Real(3.5), false, 3.5, 0},
      {std::nullopt, Text("2.5"), false, 2.5, 0},
      {std::nullopt, None(), false, 0.0, 0},
      {std::nullopt, OtherKind(5), false, 0.0, 0},  // its ValuePtr is not read
      {Text("2*%1"), Int(4), false, 8.0, 0},
      {Text("1+"), Int(4), true, 0, 0},
      {Text("%3"), Int(4), true, 0, 0},
      {Text("%1(2)"), Int(4), true, 0, 1},  // the argument links are unconnected
      {Text(""), Int(4), true, 0, 0},
      {Text(nullptr), Int(4), true, 0, 0},  // a null ValuePtr is the empty text
      {Int(3), Int(4), false, 4.0, 0},      // not a text: the expression stays
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expression && row.expression->text ? row.expression->text : "(no text)");
    Lib().DllInit(PlainEventA, PlainData, 0x1234);
    events.clear();
    if (row.expression) {
      Send(1, *row.expression);
      EXPECT_TRUE(events.empty()) << "method point 1 fires nothing";
    }
    Send(0, row.request);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].padZero);
    if (row.error)
      ExpectError(events[0], row.errorKind);
    else
      ExpectResult(events[0], row.result);
  }
}

// Only the low 16 bits of an index count, and indices past the two method
// points are ignored.
TEST_F(PlainTest, IndicesAreSixteenBits) {
  Send(2, Int(5));
  Send(65535, Int(5));
  EXPECT_TRUE(events.empty());
  Send(65537, Text("3*%1"));  // method point 1
  Send(65536, Int(2));        // method point 0
  ASSERT_EQ(events.size(), 1u);
  ExpectResult(events[0], 6.0);
}

TEST_F(PlainTest, TextIsCopiedSoTheHostMayReuseItsBuffer) {
  char buffer[] = "3*%1";
  Send(1, Text(buffer));
  std::strcpy(buffer, "1+");
  Send(0, Int(2));
  ASSERT_EQ(events.size(), 1u);
  ExpectResult(events[0], 6.0);
}

TEST_F(PlainTest, SecondDllInitStartsAfreshWithTheNewProcedures) {
  Send(1, Text("10*%1"));
  Send(0, Int(2));
  ASSERT_EQ(events.size(), 1u);
  ExpectResult(events[0], 20.0);

  Lib().DllInit(PlainEventB, PlainData, 0x5678);
  events.clear();
  Send(0, Int(2));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].proc, 'B');
  EXPECT_EQ(events[0].user, 0x5678u);
  ExpectResult(events[0], 2.0);  // "%1 + %2" again
}

// With no variable points the host gets back its own kind and a copy of its
// own value, readable after the call; padding comes back zero.
TEST_F(PlainTest, GetVarAnswersWithACopyOfTheRequest) {
  const uint32_t indices[] = {0, 3, 65535};
  for (uint32_t index : indices) {
    SCOPED_TRACE(index);
    {
      Flat flat(Int(7));
      Lib().GetVar(&flat.record, index);
      flat.value.integer = 0;  // the answer is not the host's own storage
      EXPECT_EQ(flat.record.Kind, dkInteger);
      EXPECT_TRUE(PadIsZero(flat.record));
      ASSERT_NE(flat.record.ValuePtr, nullptr);
      EXPECT_EQ(*static_cast<const int32_t*>(flat.record.ValuePtr), 7);
    }
    {
      Flat flat(Real(-2.5));
      Lib().GetVar(&flat.record, index);
      flat.value.real = 0;
      EXPECT_EQ(flat.record.Kind, dkReal);
      uint64_t bits;
      std::memcpy(&bits, flat.record.ValuePtr, 8);
      EXPECT_EQ(bits, Bits(-2.5));
    }
    {
      char buffer[] = "abc";
      Flat flat(Text(buffer));
      Lib().GetVar(&flat.record, index);
      buffer[0] = 'x';
      EXPECT_EQ(flat.record.Kind, dkString);
      EXPECT_STREQ(static_cast<const char*>(flat.record.ValuePtr), "abc");
    }
    {
      Flat flat(Text(nullptr));
      Lib().GetVar(&flat.record, index);
      ASSERT_NE(flat.record.ValuePtr, nullptr);
      EXPECT_STREQ(static_cast<const char*>(flat.record.ValuePtr), "");
    }
    for (uint8_t kind : {uint8_t{dkNone}, uint8_t{dkArray}, uint8_t{0x81}}) {
      Flat flat(OtherKind(kind));
      Lib().GetVar(&flat.record, index);
      EXPECT_EQ(flat.record.Kind, kind);
      EXPECT_EQ(flat.record.ValuePtr, nullptr);
    }
  }
  EXPECT_TRUE(events.empty());
}

TEST_F(PlainTest, GetVarAnswerStaysValidUntilTheNextGetVar) {
  Flat flat(Int(7));
  Lib().GetVar(&flat.record, 0);
  const void* answer = flat.record.ValuePtr;
  Send(1, Text("%1"));
  Send(0, Int(9));
  EXPECT_EQ(*static_cast<const int32_t*>(answer), 7);
  // The previous answer may itself be the next request.
  Lib().GetVar(&flat.record, 0);
  EXPECT_EQ(*static_cast<const int32_t*>(flat.record.ValuePtr), 7);
}

// The evaluation runs under the host's control word and leaves it as it was.
TEST_F(PlainTest, HostControlWordRulesTheEvaluation) {
  using zemath::host::HostControlWord;
  using zemath::host::HostControlWordScope;
  Send(1, Text("1e308*%1"));
  {
    HostControlWordScope scope(0x1332);
    uint16_t before = HostControlWord();
    Send(0, Int(10));
    EXPECT_EQ(HostControlWord(), before);
  }
  Send(0, Int(10));
  ASSERT_EQ(events.size(), 2u);
  ExpectError(events[0], 1);                                         // overflow unmasked
  ExpectResult(events[1], std::numeric_limits<double>::infinity());  // masked
}

// ---- Environment interface -------------------------------------------------

TData HostValue(uint8_t kind) {
  TData v;
  std::memset(&v, 0, sizeof v);
  v.Kind = kind;
  return v;
}

TData HostInt(int32_t n) {
  TData v = HostValue(dkInteger);
  v.IntValue = n;
  return v;
}

TData HostText(char* block) {
  TData v = HostValue(dkString);
  v.StrValue = block;
  return v;
}

class EnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Lib().error, "");
    events.clear();
  }
  THostRecord* Init(uintptr_t user, TEnvHostProc proc = EnvEvent) {
    THostRecord* record = nullptr;
    Lib().zeDllInit(proc, EnvData, user, &record);
    return record;
  }
  void Run(TData v, uint32_t index, THostRecord* record) { Lib().zeDoWork(&v, index, record); }
};

TEST_F(EnvTest, EachInitHasItsOwnRecordAndProject) {
  THostRecord* first = Init(11);
  THostRecord* second = Init(22);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(first->UserValue, 11u);
  EXPECT_EQ(first->EventProc, EnvEvent);
  EXPECT_EQ(first->DataProc, EnvData);
  ASSERT_NE(first->Project, nullptr);
  EXPECT_NE(first->Project, second->Project);

  char* text = NewBlock("10*%1");
  Run(HostText(text), 1, first);
  FreeBlock(text);
  Run(HostInt(3), 0, first);
  Run(HostInt(3), 0, second);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].user, 11u);
  ExpectResult(events[0], 30.0);
  EXPECT_EQ(events[1].user, 22u);
  ExpectResult(events[1], 3.0);  // the second project still has "%1 + %2"
}

// A text in the host's record is copied: the host's block is never counted.
TEST_F(EnvTest, HostTextBlocksAreCopiedNotCounted) {
  THostRecord* record = Init(1);
  char* expression = NewBlock("2*%1");
  char* value = NewBlock("2.5");
  Run(HostText(expression), 1, record);
  Run(HostText(value), 0, record);
  ASSERT_EQ(events.size(), 1u);
  ExpectResult(events[0], 5.0);
  EXPECT_EQ(CountOf(expression), 1);
  EXPECT_EQ(CountOf(value), 1);
  std::strcpy(value, "9.0");  // the library keeps no reference to it
  Run(HostInt(1), 0, record);
  ASSERT_EQ(events.size(), 2u);
  ExpectResult(events[1], 2.0);
  FreeBlock(expression);
  FreeBlock(value);
}

TEST_F(EnvTest, GetVarLeavesTheRecordAsItWas) {
  THostRecord* record = Init(1);
  for (uint32_t index : {0u, 1u, 2u, 65535u, 65536u}) {
    TData v = HostInt(7);
    std::memset(v.Pad1, 0x5A, sizeof v.Pad1);
    v.RealValue = 1.5;
    TData before = v;
    Lib().zeGetVar(&v, index, record);
    EXPECT_EQ(std::memcmp(&v, &before, sizeof v), 0) << index;
  }
  EXPECT_TRUE(events.empty());
}

// ---- Forwarding from host handlers -----------------------------------------

struct Step {
  const void* target;
  const void* value;
  uint16_t index;
  uint8_t kind;
};
std::vector<Step> steps;
int markerA, markerB;
TEventLink linkB;

// Records what it was given; the handler of markerA forwards again, to linkB.
void ZEMATH_REGISTER ForwardStep(void* target, TData* value, uint16_t index) {
  steps.push_back({target, value, index, value->Kind});
  if (target == &markerA) {
    value->Kind |= dkForward;
    value->NextLink = &linkB;
  }
}

TEventLink linkA;

// An event procedure that has the library pass its value on.
void ZEMATH_REGISTER ForwardingEvent(TData* v, uint32_t index, uintptr_t user) {
  RecordValue('F', v, index, user);
  v->Kind |= dkForward;
  v->NextLink = &linkA;
}

TEventLink HostLink(void* target, uint16_t index) {
  TEventLink link;
  std::memset(&link, 0, sizeof link);
  link.Handler = ForwardStep;
  link.Target = target;
  link.Index = index;
  return link;
}

TEST_F(EnvTest, EventProcedureForwardsThroughNextLink) {
  linkA = HostLink(&markerA, 7);
  linkB = HostLink(&markerB, 9);
  steps.clear();
  THostRecord* record = Init(1, ForwardingEvent);
  Run(HostInt(4), 0, record);
  ASSERT_EQ(events.size(), 1u);
  ExpectResult(events[0], 4.0);
  ASSERT_EQ(steps.size(), 2u);
  // The same record all along, the flag cleared before each next handler.
  EXPECT_EQ(steps[0].target, &markerA);
  EXPECT_EQ(steps[0].value, events[0].record);
  EXPECT_EQ(steps[0].index, 7);
  EXPECT_EQ(steps[0].kind, dkReal);
  EXPECT_EQ(steps[1].target, &markerB);
  EXPECT_EQ(steps[1].value, events[0].record);
  EXPECT_EQ(steps[1].index, 9);
  EXPECT_EQ(steps[1].kind, dkReal);
}

// _ze_doWork hands the host's record itself to the method point: a forward
// flag the host left in it is honoured after the handler, and cleared.
TEST_F(EnvTest, DoWorkWorksOnTheHostsRecordInPlace) {
  linkB = HostLink(&markerB, 3);
  steps.clear();
  THostRecord* record = Init(1);
  TData v = HostInt(4);
  v.Kind |= dkForward;
  v.NextLink = &linkB;
  Lib().zeDoWork(&v, 0, record);
  ASSERT_EQ(events.size(), 1u);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].value, &v);
  EXPECT_EQ(steps[0].index, 3);
  EXPECT_EQ(v.Kind, dkInteger);
}

// ---- Point lists and icon --------------------------------------------------

size_t CountLines(const char* text) {
  size_t lines = 0;
  for (const char* p = text; *p;) {
    ++lines;
    while (*p && *p != '\r') ++p;
    if (*p == '\r' && *++p == '\n') ++p;
  }
  return lines;
}

TEST(EnvResources, PointsInfoReportsTheTwoTexts) {
  ASSERT_EQ(Lib().error, "");
  const char* garbage = "unset";
  const char* texts[4] = {garbage, garbage, garbage, garbage};
  Lib().zePointsInfo(&texts[0], &texts[1], &texts[2], &texts[3]);
  ASSERT_NE(texts[0], nullptr);
  ASSERT_NE(texts[1], nullptr);
  EXPECT_EQ(CountLines(texts[0]), 2u);  // event points 0 and 1
  EXPECT_GE(CountLines(texts[1]), 2u);  // method points 0 and 1 at least
  EXPECT_EQ(texts[2], nullptr);
  EXPECT_EQ(texts[3], nullptr);
  const char* again[4];
  Lib().zePointsInfo(&again[0], &again[1], &again[2], &again[3]);
  EXPECT_EQ(again[0], texts[0]);  // texts inside the library, not copies
  EXPECT_EQ(again[1], texts[1]);
}

TEST(EnvResources, IconIsTheLibrarysOwn) {
  ASSERT_EQ(Lib().error, "");
  void* icon = reinterpret_cast<void*>(uintptr_t{1});
  Lib().zeIcon(&icon);
  ASSERT_NE(icon, nullptr);
#ifdef _WIN32
  ICONINFO info;
  ASSERT_TRUE(GetIconInfo(static_cast<HICON>(icon), &info));
  EXPECT_TRUE(info.fIcon);
#else
  // The .ico file itself: reserved 0, type 1, and more than one size.
  const uint8_t* ico = static_cast<const uint8_t*>(icon);
  EXPECT_EQ(ico[0] | ico[1] << 8, 0);
  EXPECT_EQ(ico[2] | ico[3] << 8, 1);
  EXPECT_GE(ico[4] | ico[5] << 8, 2);
#endif
}

// ---- The register convention, from hand-written assembly -------------------

// i386 only: on x86-64 the register convention is the platform's one, which
// every call in these tests makes, and the Free Pascal hosts make it from a
// compiler of their own.
#ifdef __i386__
uint32_t Word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

uint32_t TakesFourSeen[4];
extern "C" void ZEMATH_REGISTER TakesFour(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  TakesFourSeen[0] = a;
  TakesFourSeen[1] = b;
  TakesFourSeen[2] = c;
  TakesFourSeen[3] = d;
}
extern "C" void ZEMATH_CDECL LeavesItsArgument(uint32_t) {}

// The thunk itself: registers and stack arrive where they should, and a
// callee that removes nothing is caught.
TEST(RegisterThunk, MeasuresWhatTheCalleeLeaves) {
  const uint32_t stack[1] = {44};
  EXPECT_EQ(ze_call_register(reinterpret_cast<const void*>(TakesFour), 11, 22, 33, stack, 1), 0);
  EXPECT_EQ(TakesFourSeen[0], 11u);
  EXPECT_EQ(TakesFourSeen[1], 22u);
  EXPECT_EQ(TakesFourSeen[2], 33u);
  EXPECT_EQ(TakesFourSeen[3], 44u);
  EXPECT_EQ(ze_call_register(reinterpret_cast<const void*>(LeavesItsArgument), 0, 0, 0, stack, 1), 4);
}

TEST_F(EnvTest, ExportsRemoveTheirStackArguments) {
  const Library& lib = Lib();
  THostRecord* record = nullptr;
  uint32_t hostVariable[1] = {Word(&record)};
  EXPECT_EQ(ze_call_register(reinterpret_cast<const void*>(lib.zeDllInit), Word(reinterpret_cast<void*>(EnvEvent)), 0,
                             77, hostVariable, 1),
            0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->UserValue, 77u);

  TData v = HostInt(6);
  EXPECT_EQ(ze_call_register(reinterpret_cast<const void*>(lib.zeDoWork), Word(&v), 0, Word(record), nullptr, 0), 0);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].user, 77u);
  ExpectResult(events[0], 6.0);

  const char* texts[4] = {};
  uint32_t fourth[1] = {Word(&texts[3])};
  EXPECT_EQ(ze_call_register(reinterpret_cast<const void*>(lib.zePointsInfo), Word(&texts[0]), Word(&texts[1]),
                             Word(&texts[2]), fourth, 1),
            0);
  const char* direct[4];
  lib.zePointsInfo(&direct[0], &direct[1], &direct[2], &direct[3]);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(texts[i], direct[i]) << i;

  void* icon = nullptr;
  EXPECT_EQ(ze_call_register(reinterpret_cast<const void*>(lib.zeIcon), Word(&icon), 0, 0, nullptr, 0), 0);
  EXPECT_NE(icon, nullptr);
}
#endif  // __i386__

// ---- Pointer-sized values ---------------------------------------------------

// The user value comes back whole through both interfaces: on x86-64 with its
// high half (it is the address of a host's object there as well).
TEST_F(EnvTest, UserValuesArePointerSized) {
  const uintptr_t wide = static_cast<uintptr_t>(UINT64_C(0xA5A5C3C300001234));
  THostRecord* record = Init(wide);
  EXPECT_EQ(record->UserValue, wide);
  Run(HostInt(3), 0, record);
  Lib().DllInit(PlainEventA, PlainData, wide);
  plainInitDone = true;
  Send(0, Int(4));
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].user, wide);
  EXPECT_EQ(events[1].user, wide);
  ExpectResult(events[1], 4.0);
}

#ifdef __x86_64__
// ---- MXCSR's settings in the x87 word (zeCopyMxcsrToX87) ---------------------

uint32_t Mxcsr() {
  uint32_t m;
  asm volatile("stmxcsr %0" : "=m"(m));
  return m;
}
void LoadMxcsr(uint32_t m) { asm volatile("ldmxcsr %0" : : "m"(m)); }

// Loads an MXCSR and an x87 word for the life of the object, then the ones
// loaded before.
class FpuSettingsScope {
 public:
  FpuSettingsScope(uint32_t mxcsr, uint16_t cw) : mxcsr_(Mxcsr()), x87_(cw) { LoadMxcsr(mxcsr); }
  ~FpuSettingsScope() { LoadMxcsr(mxcsr_); }
  FpuSettingsScope(const FpuSettingsScope&) = delete;
  FpuSettingsScope& operator=(const FpuSettingsScope&) = delete;

 private:
  uint32_t mxcsr_;
  zemath::host::HostControlWordScope x87_;
};

// MXCSR's rounding (bits 13-14) and masks (bits 7-12) replace the word's; its
// precision (bits 8-9) and the rest stay.
TEST(MxcsrToX87, CopiesRoundingAndMasksKeepingPrecision) {
  const struct {
    uint32_t mxcsr;
    uint16_t before, after;  // after: as the word reads back (bit 6 set)
  } rows[] = {
      // clang-format off
      {0x1F80, 0x037F, 0x037F},  // the defaults: all masked, to nearest
      {0x3F80, 0x027F, 0x067F},  // down, 53-bit precision kept
      {0x5F80, 0x007F, 0x087F},  // up, 24-bit precision kept
      {0x7F80, 0x037F, 0x0F7F},  // toward zero
      {0x1900, 0x037F, 0x0372},  // invalid, zero-divide and overflow unmasked
      {0x1F80, 0x1332, 0x137F},  // the infinity bit (12) stays
      {0xFFC0, 0x037F, 0x0F7F},  // DAZ, FTZ and the MXCSR flags are no x87 bits
      // clang-format on
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(testing::Message() << std::hex << row.mxcsr << " over " << row.before);
    FpuSettingsScope settings(row.mxcsr, row.before);
    zeCopyMxcsrToX87();
    EXPECT_EQ(zemath::host::HostControlWord(), row.after);
  }
}

// The library then follows what the host set in MXCSR: toward zero, and an
// invalid operation unmasked.
TEST_F(PlainTest, RequestsFollowMxcsrOnceCopied) {
  Send(1, Text("1e-5"));
  {
    FpuSettingsScope settings(0x7F80, 0x037F);
    Send(0, None());  // not copied yet: to nearest
    zeCopyMxcsrToX87();
    Send(0, None());
  }
  Send(1, Text("sqrt(-1)"));
  {
    FpuSettingsScope settings(0x1F00, 0x037F);
    zeCopyMxcsrToX87();
    Send(0, None());
  }
  ASSERT_EQ(events.size(), 3u);
  ExpectResult(events[0], 1.0000000000000001e-05);
  ExpectResult(events[1], 9.9999999999999991e-06);
  ExpectError(events[2], 1);
}

// A flag that the new word unmasks is cleared rather than left pending, so
// the next request does not fail on it; flags the word masks stay.
TEST_F(PlainTest, MxcsrCopyClearsOnlyWhatWouldBePending) {
  using zemath::host::HostStatusWord;
  Send(1, Text("1+1"));
  {
    FpuSettingsScope settings(0x1F80, 0x037F);
    zemath::host::RaiseHostException(0x01);
    zeCopyMxcsrToX87();  // all masked still
    EXPECT_EQ(HostStatusWord() & 0x3F, 0x01);
    LoadMxcsr(0x1F00);
    zeCopyMxcsrToX87();  // invalid unmasked
    EXPECT_EQ(HostStatusWord() & 0x3F, 0);
    Send(0, None());
  }
  ASSERT_EQ(events.size(), 1u);
  ExpectResult(events[0], 2.0);
}

// The library's own code holds no SSE arithmetic, conversion or compare: a
// host's MXCSR that unmasks every SSE exception changes nothing on any road,
// under a C host's x87 word and a Pascal host's, on texts that raise every
// x87 flag, fault or not. Only the library calls run under that MXCSR; the
// event procedure copies bits alone.
TEST_F(PlainTest, AnMxcsrUnmaskingEverythingChangesNothing) {
  const char* const texts[] = {"1/3",
                               "1e308*10",
                               "1e-308/1e10",
                               "sqrt(-1)",
                               "ln(0)",
                               "7 div 0",
                               "2^0.5",
                               "sin(%1)+cos(1)",
                               "max(1, 2.5, %1)",
                               "round(2.5, 2)",
                               "1e400",
                               "%1 + %2",
                               "atan(%1, 0) * 1e300",
                               "1.5 + 2.25 + 3.125 + 4.0625 + 5.03125 + 6.015625 + 7"};
  for (uint16_t cw : {0x037F, 0x1332, 0x1322, 0x1330}) {
    for (const char* text : texts) {
      SCOPED_TRACE(testing::Message() << text << " under " << std::hex << cw);
      Send(1, Text(text));
      events.clear();
      {
        FpuSettingsScope settings(0x1F80, cw);  // every SSE exception masked
        Send(0, Real(2.5));
      }
      std::vector<Event> masked = events;
      events.clear();
      {
        FpuSettingsScope settings(0x0000, cw);  // every SSE exception unmasked
        Send(0, Real(2.5));
      }
      ASSERT_EQ(events.size(), 1u);
      ASSERT_EQ(masked.size(), 1u);
      EXPECT_EQ(events[0].index, masked[0].index);
      EXPECT_EQ(events[0].kind, masked[0].kind);
      EXPECT_EQ(events[0].real, masked[0].real);
      EXPECT_EQ(events[0].integer, masked[0].integer);
    }
  }
}

#ifdef _WIN32
// What the README warns of: on x86-64 the C runtime's _controlfp writes MXCSR
// alone, and the library follows such a setting only once it is copied.
TEST(MxcsrToX87, ControlfpWritesOnlyMxcsr) {
  FpuSettingsScope settings(0x1F80, 0x037F);
  _controlfp(_RC_DOWN, _MCW_RC);
  EXPECT_EQ(Mxcsr() & 0x6000, 0x2000u);
  EXPECT_EQ(zemath::host::HostControlWord(), 0x037F);
  zeCopyMxcsrToX87();
  EXPECT_EQ(zemath::host::HostControlWord(), 0x077F);
}
#endif
#endif  // __x86_64__

// ---- Errors raised by host procedures --------------------------------------

#ifndef _WIN32
// On Linux the library shares the C++ runtime: a host procedure's exception
// passes back through it, and the project stays usable.
void ZEMATH_REGISTER ThrowingEnvEvent(TData*, uint32_t, uintptr_t) { throw std::runtime_error("host"); }
void ZEMATH_CDECL ThrowingPlainEvent(TDllData*, uint32_t, uintptr_t) { throw std::runtime_error("host"); }

TEST_F(EnvTest, HostErrorsPassBackThroughTheLibrary) {
  THostRecord* record = Init(1, ThrowingEnvEvent);
  TData v = HostInt(2);
  EXPECT_THROW(Lib().zeDoWork(&v, 0, record), std::runtime_error);
  record->EventProc = EnvEvent;  // the record is the host's to change
  Run(HostInt(2), 0, record);
  ASSERT_EQ(events.size(), 1u);
  ExpectResult(events[0], 2.0);

  Lib().DllInit(ThrowingPlainEvent, PlainData, 0);
  plainInitDone = true;
  Flat flat(Int(2));
  EXPECT_THROW(Lib().doWork(&flat.record, 0), std::runtime_error);
}
#endif

}  // namespace
