// Fuzz target: value records at the boundary. TData records through the
// environment interface with every kind byte, the forward flag set (NextLink
// null, unconnected, or a chain of host links), null, empty, short and
// constant texts and leftover bytes in every field the kind does not use;
// flat records through the plain interface with every kind byte and texts
// of a few bytes. The environment's event procedure may change the
// library's record: forward it, hand it a text, give it another kind, or
// send a request of its own.
//
// Input: a sequence of operations, each an op byte and its operands:
//   op & 3 = 0 _ze_doWork, 1 _ze_GetVar: index selector (op >> 2) & 7, then
//            a record: kind(1) int(4) real(8) pad bytes(1) text selector(1)
//            (0 none, 1 empty block, 2 counted block, 3 constant block; for
//            2 and 3 a length byte and the bytes follow) and, with dkForward,
//            a link selector(1): 0 null, 1 unconnected, else a host chain of
//            (selector >> 2) more links
//   op & 3 = 2 doWork with a flat record: index selector, kind(1), a text of
//            (next byte & 7) bytes or the value bytes
//   op & 3 = 3 what the event procedure does next: behaviour(1) cw(2)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "fuzz_host.h"
#include "host/text_block.h"
#include "zemath.h"

namespace zemath::fuzz {
namespace {

using host::CountOf;
using host::FreeBlock;
using host::NewBlock;

constexpr uint32_t kUserValue = 0xC0FFEE;

// A host link that forwards to itself `left` more times.
struct Chain {
  TEventLink link{};
  int left = 0;   // forwarding steps still to go
  int calls = 0;  // calls of the link's handler
};

struct State {
  uint16_t cw = 0x037F;
  uint8_t behaviour = 0;
  int reentries = 0;
  THostRecord* host = nullptr;
  Chain records;  // for the host's own records
  Chain events;   // for the values the event procedure forwards
  TEventLink unconnected{};
} S;

// A host link in a forwarding chain: it sees the flag already cleared, and
// sets it again while the chain goes on.
void ZEMATH_REGISTER Forward(void* target, TData* value, uint16_t index) {
  CheckHostFpu(S.cw, "forwarded link");
  auto* chain = static_cast<Chain*>(target);
  ZE_FUZZ_CHECK((chain == &S.records || chain == &S.events) && index == 9, "host link fields");
  ZE_FUZZ_CHECK(!(value->Kind & dkForward), "the flag is cleared before the next link");
  ++chain->calls;
  if (chain->left > 0) {
    --chain->left;
    value->Kind |= dkForward;
    value->NextLink = &chain->link;
  }
}

void ZEMATH_REGISTER OnEvent(TData* value, uint32_t index, uintptr_t user) {
  CheckHostFpu(S.cw, "event procedure");
  ZE_FUZZ_CHECK(user == kUserValue, "user value");
  if (index == 0)
    ZE_FUZZ_CHECK(value->Kind == dkReal, "a result is a real", value->Kind);
  else
    ZE_FUZZ_CHECK(index == 1 && value->Kind == dkInteger && (value->IntValue == 0 || value->IntValue == 1),
                  "an error is kind 0 or 1", index, static_cast<unsigned>(value->IntValue));
  switch (S.behaviour & 7) {
    case 1:  // pass it on along a chain of host links
      S.events.left = S.behaviour >> 3;
      value->Kind |= dkForward;
      value->NextLink = &S.events.link;
      break;
    case 2: {  // hand the library a text of its own layout
      value->Kind = dkString;
      char* old = value->StrValue;
      value->StrValue = NewBlock("2*%1", 1);
      if (old) ZE_FUZZ_CHECK(CountOf(old) > 0 || CountOf(old) == -1, "a live text");
      ZE_FUZZ_CHECK(old == nullptr, "a result carries no text");
      break;
    }
    case 3:  // another kind, any byte
      value->Kind = static_cast<uint8_t>(S.behaviour * 37);
      break;
    case 4:  // forward to an unconnected link
      value->Kind |= dkForward;
      value->NextLink = &S.unconnected;
      break;
    case 5:  // a request of its own, on a record of its own
      if (S.reentries-- > 0) {
        TData again{};
        again.Kind = dkInteger;
        again.IntValue = 3;
        _ze_doWork(&again, S.behaviour >> 6, S.host);
      }
      break;
    default: break;
  }
}

void ZEMATH_REGISTER OnData(TData*, uint32_t, uintptr_t) { Fail("the data procedure is never called"); }
void ZEMATH_CDECL OnPlainEvent(TDllData* data, uint32_t, uintptr_t) {
  CheckHostFpu(S.cw, "plain event procedure");
  ZE_FUZZ_CHECK(data->Kind == dkReal || data->Kind == dkInteger, "plain event kind", data->Kind);
}

uint32_t IndexOf(uint8_t selector, Input& in) {
  static const uint32_t kIndices[] = {0, 1, 2, 65535, 65536, 65537, 0xFFFFFFFF};
  return selector < 7 ? kIndices[selector] : in.Dword();
}

// A host record from the input. Its text: none, an empty block, a short
// counted block, or a constant; the fields the kind does not use hold
// whatever the input gives.
TData ReadRecord(Input& in, bool& chained) {
  TData r;
  std::memset(&r, 0, sizeof r);
  r.Kind = in.Byte();
  r.IntValue = static_cast<int32_t>(in.Dword());
  uint64_t bits = in.Qword();
  std::memcpy(&r.RealValue, &bits, sizeof bits);
  uint8_t pad = in.Byte();
  std::memset(r.Pad1, pad, sizeof r.Pad1);
  r.Pad2 = pad * 0x01010101u;
  r.Pad3 = ~r.Pad2;
  switch (in.Byte() & 3) {
    case 0: r.StrValue = nullptr; break;
    case 1: r.StrValue = NewBlock("", 1); break;
    case 2: r.StrValue = NewBlock(in.Bytes(in.Byte()), 1); break;
    case 3: r.StrValue = NewBlock(in.Bytes(in.Byte()), -1); break;
  }
  chained = false;
  if (r.Kind & dkForward) {
    uint8_t link = in.Byte();
    switch (link & 3) {
      case 0: r.NextLink = nullptr; break;
      case 1: r.NextLink = &S.unconnected; break;
      default:
        r.NextLink = &S.records.link;
        chained = true;
        S.records.left = link >> 2;
        break;
    }
  }
  return r;
}

// Method points 0 and 1 are the only ones: the low 16 bits of the index.
bool NamesMethod(uint32_t index) { return static_cast<uint16_t>(index) < 2; }

void EnvCall(uint8_t op, Input& in) {
  uint32_t index = IndexOf((op >> 2) & 7, in);
  bool chained;
  TData record = ReadRecord(in, chained);
  TData before;
  std::memcpy(&before, &record, sizeof record);
  int32_t count = record.StrValue ? CountOf(record.StrValue) : 0;
  int callsBefore = S.records.calls;
  int chainBefore = S.records.left;
  LoadControlWord(S.cw);
  if ((op & 3) == 0)
    _ze_doWork(&record, index, S.host);
  else
    _ze_GetVar(&record, index, S.host);
  CheckHostFpu(S.cw, "after an environment call");

  // The library never counts the host's text, and keeps none of its own in
  // the host's record.
  ZE_FUZZ_CHECK(record.StrValue == before.StrValue, "the host's text handle");
  if (record.StrValue) ZE_FUZZ_CHECK(CountOf(record.StrValue) == count, "the host's text count");
  bool fired = (op & 3) == 0 && NamesMethod(index);
  if (fired && (before.Kind & dkForward)) {
    // The method's handler ran; the dispatcher cleared the flag and went on
    // to NextLink and along the host's chain.
    ZE_FUZZ_CHECK(record.Kind == (before.Kind & 0x7F), "the flag is cleared", record.Kind);
    if (chained) ZE_FUZZ_CHECK(S.records.calls - callsBefore == chainBefore + 1, "chain length");
    before.Kind = record.Kind;
    before.NextLink = record.NextLink;
  }
  ZE_FUZZ_CHECK(std::memcmp(&before, &record, sizeof record) == 0, "nothing else in the record changes");
  FreeBlock(record.StrValue);
  S.records.left = 0;
}

void FlatCall(uint8_t op, Input& in) {
  uint32_t index = IndexOf((op >> 2) & 7, in);
  TDllData flat;
  std::memset(&flat, 0, sizeof flat);
  flat.Kind = in.Byte();
  uint8_t n = in.Byte() & 7;
  // The value in a buffer of exactly the bytes its kind needs.
  size_t size = flat.Kind == dkString ? n + 1u : flat.Kind == dkInteger ? 4 : flat.Kind == dkReal ? 8 : 0;
  char* buffer = size ? static_cast<char*>(std::malloc(size)) : nullptr;
  if (buffer) {
    std::string_view bytes = in.Bytes(size);
    std::memset(buffer, 0, size);
    std::memcpy(buffer, bytes.data(), bytes.size());
    if (flat.Kind == dkString) buffer[n] = '\0';
  }
  flat.ValuePtr = buffer;  // null for dkString when n selects it: the empty text
  if (flat.Kind == dkString && n == 7) {
    std::free(buffer);
    buffer = nullptr;
    flat.ValuePtr = nullptr;
  }
  LoadControlWord(S.cw);
  doWork(&flat, index);
  GetVar(&flat, index);
  CheckHostFpu(S.cw, "after a plain call");
  std::free(buffer);
}

void Reset() {
  THostRecord* host = S.host;
  S = State();
  S.host = host;
  S.records.link = TEventLink{Forward, &S.records, 9, {}};
  S.events.link = TEventLink{Forward, &S.events, 9, {}};
  TData text{};
  text.Kind = dkString;
  text.StrValue = NewBlock("%1 + %2", 1);
  _ze_doWork(&text, 1, S.host);
  FreeBlock(text.StrValue);
  TData none{};
  _ze_doWork(&none, 0, S.host);
}

}  // namespace
}  // namespace zemath::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zemath::fuzz;
  HostWordScope restore;
  if (!S.host) {
    THostRecord* host = nullptr;
    _ze_DllInit(OnEvent, OnData, kUserValue, &host);
    S.host = host;
    DllInit(OnPlainEvent, nullptr, 0);
  }
  Reset();
  Input in(data, size);
  while (!in.Empty()) {
    uint8_t op = in.Byte();
    switch (op & 3) {
      case 0:
      case 1: EnvCall(op, in); break;
      case 2: FlatCall(op, in); break;
      case 3:
        S.behaviour = in.Byte();
        S.cw = LoadControlWord(in.Word());  // as it reads back
        LoadControlWord(0x037F);
        S.reentries = 2;
        break;
    }
  }
  return 0;
}
