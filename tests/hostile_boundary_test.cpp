// Hostile hosts of the built library, loaded as a host loads it (dlopen /
// LoadLibraryA) and driven through zemath.h alone: records with null, unknown
// and forward-flagged kinds whose addresses must not be read, method indices
// past the points and past 16 bits, GetVar with every kind byte, a thousand
// initialisations, event procedures that call back into the library, a
// forwarding chain of a million links, huge and odd texts, every host
// control word, and hosts that call in with precision unmasked or with an
// unmasked exception already pending. After every call the host's word is as
// it was; after a request that evaluates, nothing is pending; and a call that
// evaluates nothing leaves the status word exactly as it found it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/fpu.h"
#include "host/text_block.h"
#include "host_library.h"
#include "zemath.h"
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator keeps the count (its header is not installed for
// every target).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#elif !defined(_WIN32)
#include <malloc.h>
#endif

namespace {

using zemath::host::HostControlWord;
using zemath::host::HostStatusWord;
using zemath::host::LoadHostControlWordKeepingFlags;
using zemath::host::RaiseHostException;
using zemath::host::SetHostControlWord;

using zemath::host::CountOf;
using zemath::host::FreeBlock;
using zemath::host::NewBlock;
using zemath::test::Lib;

// Heap bytes in use: the sanitizer's count in a sanitizer build, glibc's
// arena on Linux, the busy blocks of every process heap on Windows.
size_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#elif defined(_WIN32)
  HANDLE heaps[256];
  DWORD n = GetProcessHeaps(256, heaps);
  size_t total = 0;
  for (DWORD i = 0; i < n && i < 256; ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry;
    entry.lpData = nullptr;
    while (HeapWalk(heaps[i], &entry))
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
    HeapUnlock(heaps[i]);
  }
  return total;
#else
  return mallinfo2().uordblks;
#endif
}

// ---- What the host procedures see ------------------------------------------

uint64_t Bits(const double& d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// One event: its point and the field its kind gives meaning to.
struct Event {
  uint32_t point;
  uint8_t kind;
  int32_t integer;
  uint64_t bits;
  uintptr_t user;
  bool operator==(const Event&) const = default;
};
Event Result(double x, uintptr_t user = 1) { return {0, dkReal, 0, Bits(x), user}; }
Event Error(int32_t kind, uintptr_t user = 1) { return {1, dkInteger, kind, 0, user}; }

void PrintTo(const Event& e, std::ostream* os) {
  *os << "point " << e.point << " kind " << int(e.kind) << " int " << e.integer << " bits 0x" << std::hex << e.bits
      << std::dec << " user " << e.user;
}

std::vector<Event> events;
// What an event procedure does after recording, if anything.
std::function<void(const Event&)> onEvent;
// The host word loaded before the call under way, as it read back.
uint16_t hostWord = 0x037F;
int wrongWordInsideProcedures = 0;

void CheckWordInside() {
  uint16_t sw = HostStatusWord();
  if (HostControlWord() != hostWord || (sw & 0x80)) ++wrongWordInsideProcedures;
}

void ZEMATH_CDECL PlainEvent(TDllData* d, uint32_t index, uintptr_t user) {
  CheckWordInside();
  Event e{index, d->Kind, 0, 0, user};
  if (d->Kind == dkInteger) std::memcpy(&e.integer, d->ValuePtr, 4);
  if (d->Kind == dkReal) std::memcpy(&e.bits, d->ValuePtr, 8);
  events.push_back(e);
  if (onEvent) onEvent(e);
}

void ZEMATH_REGISTER EnvEvent(TData* v, uint32_t index, uintptr_t user) {
  CheckWordInside();
  Event e{index, v->Kind, v->Kind == dkInteger ? v->IntValue : 0, v->Kind == dkReal ? Bits(v->RealValue) : 0, user};
  events.push_back(e);
  if (onEvent) onEvent(e);
}

// Where an environment event procedure may send the value on.
TData* lastEnvValue = nullptr;
void ZEMATH_REGISTER EnvEventKeepingValue(TData* v, uint32_t index, uintptr_t user) {
  lastEnvValue = v;
  EnvEvent(v, index, user);
}

// ---- What a host sends -----------------------------------------------------

// An address nothing may read: the ValuePtr of a kind that has none, and a
// stand-in for any field the kind does not use.
void* const kUnreadable = reinterpret_cast<void*>(uintptr_t{0x10});

// Every padding byte of a flat record (3 on i386, 7 on x86-64) is zero.
bool PadIsZero(const TDllData& d) {
  for (uint8_t b : d.Pad)
    if (b != 0) return false;
  return true;
}

// Calls into the library under the host word cw, then checks that the word
// is as it was and nothing is pending.
template <class Call>
void UnderWord(uint16_t cw, Call call) {
  SetHostControlWord(cw);
  hostWord = HostControlWord();
  call();
  uint16_t after = HostControlWord();
  uint16_t sw = HostStatusWord();
  SetHostControlWord(0x037F);
  hostWord = 0x037F;
  EXPECT_EQ(after, (cw | 0x40) & 0x1F7F) << "the host's control word changed";
  EXPECT_EQ(sw & ~after & 0x3F, 0) << "an unmasked exception is pending";
  EXPECT_EQ(sw & 0x80, 0) << "an exception is pending";
}

void SendFlat(uint32_t index, TDllData flat, uint16_t cw = 0x037F) {
  UnderWord(cw, [&] { Lib().doWork(&flat, index); });
}
void SendInt(uint32_t index, int32_t n, uint16_t cw = 0x037F) {
  TDllData f{dkInteger, {}, &n};
  SendFlat(index, f, cw);
}
void SendReal(uint32_t index, uint64_t bits, uint16_t cw = 0x037F) {
  TDllData f{dkReal, {}, &bits};
  SendFlat(index, f, cw);
}
void SendText(uint32_t index, const std::string& s) {
  // The text in a buffer of exactly its size, so a read past it is caught.
  char* copy = static_cast<char*>(std::malloc(s.size() + 1));
  std::memcpy(copy, s.c_str(), s.size() + 1);
  TDllData f{dkString, {}, copy};
  SendFlat(index, f);
  std::free(copy);
}

class PlainHost : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Lib().error, "");
    Lib().DllInit(PlainEvent, PlainEvent, 1);
    events.clear();
    onEvent = nullptr;
    wrongWordInsideProcedures = 0;
  }
  void TearDown() override {
    onEvent = nullptr;
    EXPECT_EQ(wrongWordInsideProcedures, 0) << "a host procedure ran under another control word";
  }
  // Events of one request.
  std::vector<Event> Take() {
    std::vector<Event> e;
    e.swap(events);
    return e;
  }
};

class EnvHost : public PlainHost {
 protected:
  THostRecord* Init(TEnvHostProc proc = EnvEvent, uintptr_t user = 1) {
    THostRecord* record = nullptr;
    Lib().zeDllInit(proc, EnvEvent, user, &record);
    return record;
  }
  void Run(TData& v, uint32_t index, THostRecord* record, uint16_t cw = 0x037F) {
    UnderWord(cw, [&] { Lib().zeDoWork(&v, index, record); });
  }
  // A record like the host's, every unused field filled with leftovers.
  static TData Record(uint8_t kind, char* text = nullptr) {
    TData v;
    std::memset(&v, 0x5A, sizeof v);
    v.Kind = kind;
    v.IntValue = 5;
    double r = 2.5;
    std::memcpy(&v.RealValue, &r, 8);
    v.StrValue = text;
    v.NextLink = nullptr;
    return v;
  }
};

using Events = std::vector<Event>;

// ---- Kinds and addresses ---------------------------------------------------

const uint8_t kOddKinds[] = {3, 5, 99, 127, 0x80, 0x81, 0x82, 0x87, 0x8D, 0x90, 0xFF};

// A dkString with a null ValuePtr is the empty text. A kind the library does
// not know, and any kind with dkForward set, carries no value: its ValuePtr
// is never read, the request reads as 0, and as a text it changes nothing.
TEST_F(PlainHost, NullTextsAndKindsWithoutAValue) {
  SendFlat(1, TDllData{dkString, {}, nullptr});
  SendInt(0, 5);
  EXPECT_EQ(Take(), Events{Error(0)});

  SendText(1, "%1 + 1");
  SendFlat(0, TDllData{dkString, {}, nullptr});
  EXPECT_EQ(Take(), Events{Result(1.0)});

  for (uint8_t kind : kOddKinds) {
    SCOPED_TRACE(int(kind));
    SendFlat(0, TDllData{kind, {0xFF, 0xFF, 0xFF}, kUnreadable});
    SendFlat(1, TDllData{kind, {}, kUnreadable});
    SendInt(0, 5);  // the text is still "%1 + 1"
    EXPECT_EQ(Take(), (Events{Result(1.0), Result(6.0)}));
  }
}

// Through the environment interface the record is the host's own: a kind
// without a value reads as 0 (also dkString, dkInteger and dkReal with the
// flag set), only the flag is cleared after the method's handler, and the
// host's text block is never counted.
TEST_F(EnvHost, KindsWithoutAValue) {
  THostRecord* record = Init();
  char* program = NewBlock("%1 + 1");
  TData text = Record(dkString, program);
  Run(text, 1, record);
  for (uint8_t kind : kOddKinds) {
    SCOPED_TRACE(int(kind));
    char* block = NewBlock("9");
    TData request = Record(kind, block);
    TData text = Record(kind, block);
    TData before = request;
    Run(request, 0, record);
    Run(text, 1, record);  // as a text: ignored, whatever the low bits say
    TData w = Record(dkInteger);
    Run(w, 0, record);
    EXPECT_EQ(Take(), (Events{Result(1.0), Result(6.0)}));
    before.Kind &= 0x7F;
    EXPECT_EQ(std::memcmp(&before, &request, sizeof request), 0) << "only the flag may change";
    EXPECT_EQ(std::memcmp(&before, &text, sizeof text), 0) << "only the flag may change";
    EXPECT_EQ(CountOf(block), 1);
    FreeBlock(block);
  }
  EXPECT_EQ(CountOf(program), 1);
  FreeBlock(program);
}

// ---- Method indices --------------------------------------------------------

TEST_F(PlainHost, MethodIndicesPastThePointsAndPast16Bits) {
  SendText(1, "%1 * 3");
  for (uint32_t index : {2u, 3u, 65535u, 0xFFFFFFFFu, 0xFFFF0002u}) {
    SendInt(index, 5);
    SendText(index, "1+");
  }
  EXPECT_EQ(Take(), Events{});
  SendText(65537, "%1 * 4");  // method point 1
  SendInt(65536, 5);          // method point 0
  SendInt(0xFFFF0000u, 2);    // method point 0
  EXPECT_EQ(Take(), (Events{Result(20.0), Result(8.0)}));
}

TEST_F(EnvHost, MethodIndicesPastThePointsAndPast16Bits) {
  THostRecord* record = Init();
  for (uint32_t index : {2u, 65535u, 0xFFFFFFFFu}) {
    TData v = Record(dkInteger | dkForward);
    TData before = v;
    Run(v, index, record);
    EXPECT_EQ(std::memcmp(&before, &v, sizeof v), 0) << "no method ran, so the flag stays";
  }
  TData v = Record(dkInteger);
  Run(v, 65536, record);
  EXPECT_EQ(Take(), Events{Result(5.0)});
}

// ---- GetVar ----------------------------------------------------------------

// There are no variable points: whatever the kind and index, the host gets
// back its kind, a copy of its value where the kind has one, and null
// otherwise, with zero padding.
TEST_F(PlainHost, GetVarWithEveryKind) {
  for (unsigned k = 0; k < 256; ++k) {
    uint8_t kind = static_cast<uint8_t>(k);
    int32_t n = -7;
    uint64_t bits = 0x7FF0000000000001;  // a signalling NaN, copied as it is
    char text[] = "a text";
    void* p = kind == dkInteger  ? static_cast<void*>(&n)
              : kind == dkReal   ? static_cast<void*>(&bits)
              : kind == dkString ? static_cast<void*>(text)
                                 : kUnreadable;
    for (uint32_t index : {0u, 1u, 65536u}) {
      TDllData f{kind, {}, p};
      std::memset(f.Pad, 0x5A, sizeof f.Pad);
      UnderWord(0x1332, [&] { Lib().GetVar(&f, index); });
      ASSERT_EQ(f.Kind, kind);
      EXPECT_TRUE(PadIsZero(f)) << k;
      if (kind == dkInteger) {
        ASSERT_NE(f.ValuePtr, p);
        EXPECT_EQ(*static_cast<const int32_t*>(f.ValuePtr), -7);
      } else if (kind == dkReal) {
        ASSERT_NE(f.ValuePtr, p);
        EXPECT_EQ(std::memcmp(f.ValuePtr, &bits, 8), 0);
      } else if (kind == dkString) {
        ASSERT_NE(f.ValuePtr, p);
        EXPECT_STREQ(static_cast<const char*>(f.ValuePtr), "a text");
      } else {
        EXPECT_EQ(f.ValuePtr, nullptr) << k;
      }
    }
  }
  EXPECT_EQ(Take(), Events{});
}

TEST_F(EnvHost, GetVarWithEveryKind) {
  THostRecord* record = Init();
  char* block = NewBlock("text");
  for (unsigned k = 0; k < 256; ++k) {
    TData v = Record(static_cast<uint8_t>(k), k % 2 ? block : nullptr);
    v.NextLink = static_cast<TEventLink*>(kUnreadable);
    TData before = v;
    UnderWord(0x1332, [&] { Lib().zeGetVar(&v, k * 0x10001u, record); });
    EXPECT_EQ(std::memcmp(&before, &v, sizeof v), 0) << k;
  }
  EXPECT_EQ(CountOf(block), 1);
  FreeBlock(block);
  EXPECT_EQ(Take(), Events{});
}

// ---- Initialisations -------------------------------------------------------

// A thousand initialisations keep a thousand projects (none is ever
// released) and nothing more: the heap grows by a small, steady amount per
// initialisation (a project is some 600 bytes), and the next thousand cost
// what the first did. Freed temporaries parked in the allocator's caches
// make a single initialisation's growth too noisy to compare with.
TEST_F(PlainHost, AThousandInitialisationsKeepOnlyTheirProjects) {
  auto plainInits = [] {
    size_t before = HeapInUse();
    for (int i = 0; i < 1000; ++i) Lib().DllInit(PlainEvent, PlainEvent, 1);
    return HeapInUse() - before;
  };
  size_t first = plainInits();
  size_t second = plainInits();
  EXPECT_GT(first, 1000u * 64);
  EXPECT_LE(first, 1000u * 2048) << "per initialisation " << first / 1000;
  EXPECT_LE(second, first + first / 10 + 16384) << first / 1000 << ", then " << second / 1000;

  size_t before = HeapInUse();
  std::vector<THostRecord*> records(1000);
  for (THostRecord*& r : records) Lib().zeDllInit(EnvEvent, EnvEvent, 1, &r);
  size_t env = HeapInUse() - before;
  // The same project, and a 16-byte host record with it.
  EXPECT_LE(env, first + first / 10 + 1000 * 64 + 16384) << "per initialisation " << env / 1000;

  // The last plain project is the live one, with the start text.
  SendInt(0, 5);
  EXPECT_EQ(Take(), Events{Result(5.0)});
  // Each environment record still reaches its own project.
  TData v;
  std::memset(&v, 0, sizeof v);
  v.Kind = dkInteger;
  v.IntValue = 3;
  Lib().zeDoWork(&v, 0, records.front());
  Lib().zeDoWork(&v, 0, records.back());
  EXPECT_EQ(Take(), (Events{Result(3.0), Result(3.0)}));
}

// ---- Event procedures that call back ---------------------------------------

// An event procedure may send new requests before it returns: each runs
// completely, and the outer call returns normally.
TEST_F(PlainHost, EventProcedureCallsDoWorkAgain) {
  SendText(1, "%1 + 1");
  onEvent = [](const Event& e) {
    double x;
    std::memcpy(&x, &e.bits, 8);
    if (e.point == 0 && Bits(x) != Bits(10.0)) {
      uint64_t next = e.bits;
      TDllData f{dkReal, {}, &next};
      Lib().doWork(&f, 0);
    }
  };
  SendInt(0, 0);
  Events want;
  for (int i = 1; i <= 10; ++i) want.push_back(Result(i));
  EXPECT_EQ(Take(), want);

  // One that changes the text from inside its event.
  onEvent = [](const Event& e) {
    if (e.point == 0) {
      onEvent = nullptr;
      const char text[] = "%1 * 100";
      TDllData f{dkString, {}, const_cast<char*>(text)};
      Lib().doWork(&f, 1);
      int32_t n = 2;
      TDllData g{dkInteger, {}, &n};
      Lib().doWork(&g, 0);
    }
  };
  SendInt(0, 1);
  EXPECT_EQ(Take(), (Events{Result(2.0), Result(200.0)}));
}

// One that initialises the library again: the new project takes over from
// the next request, with the start text and the new procedure and value.
TEST_F(PlainHost, EventProcedureCallsDllInit) {
  SendText(1, "%1 * 10");
  onEvent = [](const Event&) {
    onEvent = nullptr;
    Lib().DllInit(PlainEvent, PlainEvent, 2);
  };
  SendInt(0, 3);
  SendInt(0, 3);
  EXPECT_EQ(Take(), (Events{Result(30.0, 1), Result(3.0, 2)}));
}

TEST_F(EnvHost, EventProcedureCallsBackIntoTheLibrary) {
  THostRecord* record = Init();
  static THostRecord* current;
  static THostRecord* made;
  current = record;
  made = nullptr;
  onEvent = [](const Event& e) {
    if (e.point == 0 && e.bits != Bits(5.0)) {
      TData v;
      std::memset(&v, 0, sizeof v);
      v.Kind = dkReal;
      uint64_t next = e.bits;
      std::memcpy(&v.RealValue, &next, 8);
      // Counts up through the text "%1 + 1".
      Lib().zeDoWork(&v, 0, current);
    } else if (e.point == 0 && !made) {
      Lib().zeDllInit(EnvEvent, EnvEvent, 7, &made);
    }
  };
  char* text = NewBlock("%1 + 1");
  TData t = Record(dkString, text);
  Run(t, 1, record);
  TData v = Record(dkInteger);
  v.IntValue = 0;
  Run(v, 0, record);
  onEvent = nullptr;
  Events want;
  for (int i = 1; i <= 5; ++i) want.push_back(Result(i));
  EXPECT_EQ(Take(), want);
  ASSERT_NE(made, nullptr);
  TData w = Record(dkInteger);
  Run(w, 0, made);    // the new project, with the start text
  Run(w, 0, record);  // the first one, unchanged
  EXPECT_EQ(Take(), (Events{Result(5.0, 7), Result(6.0)}));
  FreeBlock(text);
}

// ---- Forwarding ------------------------------------------------------------

// A chain of host links of any length runs in one frame of the dispatcher:
// every link's handler is called from the same stack depth.
struct Chain {
  std::vector<TEventLink> links;
  size_t calls = 0;
  uintptr_t firstFrame = 0;
  size_t otherFrames = 0;
  size_t flagSeen = 0;
};
Chain chain;

void ZEMATH_REGISTER ChainStep(void*, TData* value, uint16_t) {
  uintptr_t frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (chain.calls == 0) chain.firstFrame = frame;
  if (frame != chain.firstFrame) ++chain.otherFrames;
  if (value->Kind & dkForward) ++chain.flagSeen;
  ++chain.calls;
  if (chain.calls < chain.links.size()) {
    value->Kind |= dkForward;
    value->NextLink = &chain.links[chain.calls];
  }
}

void StartChain(size_t length) {
  chain = Chain();
  TEventLink link;
  std::memset(&link, 0, sizeof link);
  link.Handler = ChainStep;
  chain.links.assign(length, link);
}

TEST_F(EnvHost, AMillionLinkChainFromTheEventProcedure) {
  const size_t n = 1000000;
  StartChain(n);
  THostRecord* record = Init(EnvEventKeepingValue);
  onEvent = [](const Event&) {
    lastEnvValue->Kind |= dkForward;
    lastEnvValue->NextLink = &chain.links[0];
  };
  TData v = Record(dkInteger);
  Run(v, 0, record);
  EXPECT_EQ(Take(), Events{Result(5.0)});
  EXPECT_EQ(chain.calls, n);
  EXPECT_EQ(chain.otherFrames, 0u) << "the stack grew along the chain";
  EXPECT_EQ(chain.flagSeen, 0u);
}

TEST_F(EnvHost, AMillionLinkChainFromTheHostsOwnRecord) {
  const size_t n = 1000000;
  StartChain(n);
  THostRecord* record = Init();
  TData v = Record(dkInteger | dkForward);
  v.NextLink = &chain.links[0];
  Run(v, 0, record);
  EXPECT_EQ(Take(), Events{Result(0.0)});  // a kind with the flag reads as 0
  EXPECT_EQ(chain.calls, n);
  EXPECT_EQ(chain.otherFrames, 0u);
  EXPECT_EQ(v.Kind, dkInteger);
}

// ---- Texts -----------------------------------------------------------------

TEST_F(PlainHost, HugeAndOddTexts) {
  std::string ones = "1";
  for (int i = 1; i < 16383; ++i) ones += "+1";
  SendText(1, ones + " ");  // 32,766 characters
  SendInt(0, 0);
  SendText(1, ones + "  ");  // 32,767
  SendInt(0, 0);
  std::string million(999999, '1');
  SendText(1, million + "+");
  SendInt(0, 0);
  EXPECT_EQ(Take(), (Events{Result(16383.0), Error(0), Error(0)}));

  // A flat text ends at its first NUL; an end mark ends the expression.
  const char withNul[] = "1+2\0+3";
  SendFlat(1, TDllData{dkString, {}, const_cast<char*>(withNul)});
  SendInt(0, 0);
  SendText(1, "1+2\x01((((");
  SendInt(0, 0);
  EXPECT_EQ(Take(), (Events{Result(3.0), Result(3.0)}));
}

TEST_F(EnvHost, TextBlocksWithNulAndEndMark) {
  THostRecord* record = Init();
  // A block's length counts: a NUL inside it is an unlisted character.
  char* nul = NewBlock(std::string("1+2\0+3", 6));
  TData t = Record(dkString, nul);
  Run(t, 1, record);
  TData v = Record(dkInteger);
  Run(v, 0, record);
  char* mark = NewBlock(std::string("1+2\x01\0(", 6));
  TData m = Record(dkString, mark);
  Run(m, 1, record);
  Run(v, 0, record);
  char* empty = NewBlock("", -1);  // a constant empty block
  TData e = Record(dkString, empty);
  Run(e, 1, record);
  Run(v, 0, record);
  EXPECT_EQ(Take(), (Events{Error(0), Result(3.0), Error(0)}));
  EXPECT_EQ(CountOf(nul), 1);
  EXPECT_EQ(CountOf(empty), -1);
  FreeBlock(nul);
  FreeBlock(mark);
  FreeBlock(empty);
}

// ---- Control words ---------------------------------------------------------

// Every combination of the six mask bits, the three precisions and the four
// rounding modes, through doWork: a request fails exactly when the exception
// it raises is unmasked, and each one comes back with the host's word as it
// was (UnderWord) and the event procedure called under it.
TEST_F(PlainHost, EveryMaskPrecisionAndRoundingMode) {
  struct Row {
    const char* text;
    uint64_t request;  // a dkReal
    uint16_t raises;
  };
  const Row rows[] = {
      {"%1 + 1", 0x4000000000000000, 0},         // 2 + 1
      {"%1 / 3", 0x3FF0000000000000, 0x20},      // 1/3: inexact
      {"%1 + 0", 0x7FF0000000000001, 0x01},      // a signalling NaN: invalid
      {"%1 * 1", 0x0000000000000001, 0x12},      // a denormal: denormal, and tiny
      {"ln(%1 - 1)", 0x3FF0000000000000, 0x24},  // ln(0): zero-divide, inexact
  };
  const uint16_t precisions[] = {0x0000, 0x0200, 0x0300};
  const uint16_t roundings[] = {0x0000, 0x0400, 0x0800, 0x0C00};
  for (const Row& row : rows) {
    SendText(1, row.text);
    for (uint16_t masks = 0; masks < 64; ++masks)
      for (uint16_t pc : precisions)
        for (uint16_t rc : roundings) {
          uint16_t cw = 0x0040 | masks | pc | rc;
          SendReal(0, row.request, cw);
          Events got = Take();
          ASSERT_EQ(got.size(), 1u) << row.text << " under " << cw;
          bool fails = (row.raises & ~masks) != 0;
          EXPECT_EQ(got[0].point, fails ? 1u : 0u) << row.text << " under " << cw;
        }
  }
}

// ---- Calls that evaluate nothing ------------------------------------------

// The x87 unit as a host reads it without waiting: its control word and its
// whole status word (flags, summary bit, condition codes and stack top).
struct FpuState {
  uint16_t cw;
  uint16_t sw;
  bool operator==(const FpuState&) const = default;
};
FpuState ReadFpu() { return {HostControlWord(), HostStatusWord()}; }

// Calls that run no evaluation, each true when it did its work. The record is
// an environment project's, for the reads.
struct QuietCall {
  const char* name;
  bool (*call)(THostRecord* record);
};
// Project creation and the resources: every call into the system.
const QuietCall kSetUpCalls[] = {
    {"DllInit",
     [](THostRecord*) {
       Lib().DllInit(PlainEvent, PlainEvent, 1);
       return true;
     }},
    {"_ze_DllInit",
     [](THostRecord*) {
       THostRecord* made = nullptr;
       Lib().zeDllInit(EnvEvent, EnvEvent, 1, &made);
       return made != nullptr;
     }},
    {"_ze_PointsInfo",
     [](THostRecord*) {
       const char* texts[4] = {};
       Lib().zePointsInfo(&texts[0], &texts[1], &texts[2], &texts[3]);
       return texts[0] && texts[1];
     }},
    {"_ze_Icon",
     [](THostRecord*) {
       void* icon = nullptr;
       Lib().zeIcon(&icon);
       return icon != nullptr;
     }},
};
const QuietCall kReadCalls[] = {
    {"GetVar",
     [](THostRecord*) {
       int32_t n = 7;
       TDllData f{dkInteger, {}, &n};
       Lib().GetVar(&f, 0);
       return f.Kind == dkInteger && *static_cast<const int32_t*>(f.ValuePtr) == 7;
     }},
    {"_ze_GetVar",
     [](THostRecord* record) {
       TData v;
       std::memset(&v, 0, sizeof v);
       v.Kind = dkInteger;
       v.IntValue = 5;
       Lib().zeGetVar(&v, 0, record);
       return v.Kind == dkInteger && v.IntValue == 5;
     }},
};

// Runs one call under cw and ends the process: with 0 when the call did its
// work and left the control word and the status word as they were.
[[noreturn]] void CallAndExit(const QuietCall& c, uint16_t cw) {
  SetHostControlWord(cw);
  FpuState before = ReadFpu();
  bool done = c.call(nullptr);
  FpuState after = ReadFpu();
  SetHostControlWord(0x037F);
  if (done && after == before) std::_Exit(0);
  std::fprintf(stderr, "%s: done %d, control word 0x%04x -> 0x%04x, status word 0x%04x -> 0x%04x\n", c.name, done,
               before.cw, after.cw, before.sw, after.sw);
  std::_Exit(1);
}

// Words that unmask precision, which system code raises freely: the first
// icon load of a process sets up the system's display code, which computes
// with reals. So each call runs in a fresh process (a death test's child: on
// Windows the program started anew), and must neither trap nor leave a flag.
TEST(FreshProcessDeathTest, PrecisionUnmaskedAroundProjectsAndResources) {
  ASSERT_EQ(Lib().error, "");
  for (uint16_t cw : {uint16_t{0x1340}, uint16_t{0x135F}})
    for (const QuietCall& c : kSetUpCalls)
      EXPECT_EXIT(CallAndExit(c, cw), testing::ExitedWithCode(0), "") << c.name << " under 0x" << std::hex << cw;
}

// Exceptions a host leaves pending: each of the three the library
// speculates on, and underflow, whose word keeps the exact mode.
struct Pending {
  const char* exception;
  uint16_t flag;
  uint16_t cw;  // unmasks the flag
};
const Pending kPending[] = {
    {"invalid", 0x01, 0x1332},
    {"zero-divide", 0x04, 0x1332},
    {"overflow", 0x08, 0x1332},
    {"underflow", 0x10, 0x1362},  // 0x1332 with underflow unmasked too
};

// A host that raised an exception under a masking word, then loaded one that
// unmasks it without clearing the flags: the exception is pending (summary
// bit up). A call that evaluates nothing runs as if the host had not made it:
// nothing traps inside, and the host's own next x87 instruction would meet
// the exception exactly as before. The host clears it (fnclex) before that
// one.
TEST_F(EnvHost, PendingExceptionStaysTheHosts) {
  THostRecord* record = Init();
  std::vector<QuietCall> calls(std::begin(kSetUpCalls), std::end(kSetUpCalls));
  calls.insert(calls.end(), std::begin(kReadCalls), std::end(kReadCalls));
  for (const Pending& row : kPending)
    for (const QuietCall& c : calls) {
      SetHostControlWord(0x037F);
      RaiseHostException(row.flag);
      LoadHostControlWordKeepingFlags(row.cw);
      FpuState before = ReadFpu();
      bool done = c.call(record);
      FpuState after = ReadFpu();
      SetHostControlWord(0x037F);  // clears the flags first
      SCOPED_TRACE(testing::Message() << c.name << " with " << row.exception << " pending");
      EXPECT_EQ(before.sw & (row.flag | 0x80), row.flag | 0x80) << "the host's exception is not pending";
      EXPECT_TRUE(done);
      EXPECT_EQ(after.cw, before.cw);
      EXPECT_EQ(after.sw, before.sw);
    }
  EXPECT_EQ(Take(), Events{});
}

// The same pending exception at a request that evaluates: the evaluation
// fails before its first token with error kind 1, the unmasked flag is
// cleared (nothing is left pending), and the host's word and its masked
// flags stay. The next evaluation starts from the default value, as after
// any failure. Through both interfaces.
TEST_F(EnvHost, PendingExceptionFailsARequest) {
  THostRecord* record = Init();
  char* sum = NewBlock("%1 + 1");
  char* last = NewBlock("%0");
  auto request = [&](bool env, char* text, uint16_t cw, bool pending, uint16_t flag) {
    TData value = Record(dkString, text);
    double two = 2.0;
    TDllData flat{dkString, {}, text};
    if (env)
      Lib().zeDoWork(&value, 1, record);
    else
      Lib().doWork(&flat, 1);
    value = Record(dkReal);
    std::memcpy(&value.RealValue, &two, sizeof two);
    flat = {dkReal, {}, &two};
    SetHostControlWord(0x037F);
    if (pending) {
      RaiseHostException(flag);
      LoadHostControlWordKeepingFlags(cw);
    } else {
      SetHostControlWord(cw);
    }
    hostWord = HostControlWord();
    FpuState before = ReadFpu();
    if (env)
      Lib().zeDoWork(&value, 0, record);
    else
      Lib().doWork(&flat, 0);
    FpuState after = ReadFpu();
    SetHostControlWord(0x037F);
    hostWord = 0x037F;
    return std::make_pair(before, after);
  };
  for (const Pending& row : kPending)
    for (bool env : {false, true}) {
      SCOPED_TRACE(testing::Message() << (env ? "_ze_doWork" : "doWork") << " with " << row.exception << " pending");
      auto [before, after] = request(env, sum, row.cw, true, row.flag);
      EXPECT_EQ(before.sw & (row.flag | 0x80), row.flag | 0x80) << "the host's exception is not pending";
      EXPECT_EQ(Take(), Events{Error(1)});
      EXPECT_EQ(after.cw, before.cw);
      EXPECT_EQ(after.sw & 0xFF, before.sw & 0x3F & ~row.flag) << std::hex << after.sw;
      request(env, last, row.cw, false, 0);
      EXPECT_EQ(Take(), Events{Result(0.0)});
    }
  FreeBlock(sum);
  FreeBlock(last);
}

}  // namespace
