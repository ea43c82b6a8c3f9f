// Fuzz target: whole request sequences through the plain interface, as a host
// sends them: doWork and GetVar with any method index, kind byte, padding
// and value, under host control words that change between calls, with an
// event procedure that may send requests of its own while it is called.
//
// Every input starts from the state of a new project (the text set back to
// "%1 + %2" and one completed evaluation), so an input replays alike
// whatever ran before it. The project is made once: a DllInit per input
// would keep a project per input, by design.
//
// Input: a sequence of operations, each an op byte and its operands:
//   op & 3 = 0 doWork, 1 GetVar: index selector (op >> 2) & 7, pad bit
//            op & 0x20, then kind(1) and the value (below)
//   op & 3 = 2 load the host control word cw(2)
//   op & 3 = 3 event procedure re-entry: the next byte's low 2 bits give how
//            many nested doWork calls an event may make (each replays the
//            operation that caused it, at index byte bit 2 ? 1 : 0)
// A value: dkInteger 4 bytes, dkReal 8 bytes, dkString a length byte (255:
// null ValuePtr, else length & 63) and the bytes; any other kind carries an
// address that must never be read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_host.h"
#include "zemath.h"

namespace zemath::fuzz {
namespace {

constexpr uint32_t kUserValue = 0x5EED1E55;
// An address nothing may read: the ValuePtr of every kind that has none.
void* const kUnreadable = reinterpret_cast<void*>(uintptr_t{0x10});

struct Request {
  uint32_t index = 0;
  uint8_t kind = 0;
  bool pad = false;
  int32_t integer = 0;
  uint64_t bits = 0;
  bool nullText = false;
  std::string text;
};

struct State {
  uint16_t cw = 0x037F;
  int reentries = 0;  // nested doWork calls an event may still make
  int depth = 0;
  const Request* current = nullptr;
  int events = 0;
} S;

void Send(const Request& r);

// The host's event procedure: point 0 a real, point 1 the error kind 0 or 1.
void ZEMATH_CDECL OnEvent(TDllData* data, uint32_t index, uintptr_t user) {
  CheckHostFpu(S.cw, "event procedure");
  ZE_FUZZ_CHECK(user == kUserValue, "user value");
  ZE_FUZZ_CHECK(data->Pad[0] == 0 && data->Pad[1] == 0 && data->Pad[2] == 0, "padding");
  ++S.events;
  if (index == 0) {
    ZE_FUZZ_CHECK(data->Kind == dkReal && data->ValuePtr != nullptr, "a result is a real", data->Kind);
  } else {
    ZE_FUZZ_CHECK(index == 1 && data->Kind == dkInteger, "an error is an integer", index, data->Kind);
    int32_t k;
    std::memcpy(&k, data->ValuePtr, sizeof k);
    ZE_FUZZ_CHECK(k == 0 || k == 1, "error kind", static_cast<unsigned>(k));
  }
  if (S.reentries > 0 && S.current) {
    --S.reentries;
    Request again = *S.current;
    again.index = (again.index & 4) ? 1 : 0;
    Send(again);
  }
}

void ZEMATH_CDECL OnData(TDllData*, uint32_t, uintptr_t) { Fail("the data procedure is never called"); }

// The host's record for r; its text in a buffer of exactly its size, so a
// read past the terminator is caught.
struct Flat {
  TDllData record;
  int32_t integer;
  uint64_t bits;
  char* text = nullptr;
  explicit Flat(const Request& r) : integer(r.integer), bits(r.bits) {
    std::memset(&record, 0, sizeof record);
    record.Kind = r.kind;
    if (r.pad) std::memset(record.Pad, 0xA5, sizeof record.Pad);
    switch (r.kind) {
      case dkInteger: record.ValuePtr = &integer; break;
      case dkReal: record.ValuePtr = &bits; break;
      case dkString:
        if (!r.nullText) {
          text = static_cast<char*>(std::malloc(r.text.size() + 1));
          std::memcpy(text, r.text.c_str(), r.text.size() + 1);
        }
        record.ValuePtr = text;
        break;
      default: record.ValuePtr = kUnreadable; break;
    }
  }
  ~Flat() { std::free(text); }
  Flat(const Flat&) = delete;
  Flat& operator=(const Flat&) = delete;
};

void Send(const Request& r) {
  Flat flat(r);
  TDllData before = flat.record;
  const Request* outer = S.current;
  S.current = &r;
  ++S.depth;
  LoadControlWord(S.cw);
  doWork(&flat.record, r.index);
  CheckHostFpu(S.cw, "after doWork");
  --S.depth;
  S.current = outer;
  ZE_FUZZ_CHECK(std::memcmp(&before, &flat.record, sizeof before) == 0, "doWork only reads the record");
}

void ReadVar(const Request& r) {
  Flat flat(r);
  LoadControlWord(S.cw);
  GetVar(&flat.record, r.index);
  CheckHostFpu(S.cw, "after GetVar");
  // No variable points: the host gets back its kind and a copy of its value.
  const TDllData& got = flat.record;
  ZE_FUZZ_CHECK(got.Kind == r.kind, "GetVar keeps the kind", got.Kind, r.kind);
  ZE_FUZZ_CHECK(got.Pad[0] == 0 && got.Pad[1] == 0 && got.Pad[2] == 0, "GetVar padding");
  switch (r.kind) {
    case dkInteger:
      ZE_FUZZ_CHECK(got.ValuePtr != &flat.integer && std::memcmp(got.ValuePtr, &r.integer, 4) == 0, "GetVar integer");
      break;
    case dkReal:
      ZE_FUZZ_CHECK(got.ValuePtr != &flat.bits && std::memcmp(got.ValuePtr, &r.bits, 8) == 0, "GetVar real");
      break;
    case dkString: {
      const char* s = static_cast<const char*>(got.ValuePtr);
      ZE_FUZZ_CHECK(s && s != flat.text && std::strcmp(s, r.nullText ? "" : r.text.c_str()) == 0, "GetVar text");
      break;
    }
    default: ZE_FUZZ_CHECK(got.ValuePtr == nullptr, "GetVar of a kind without a value", got.Kind);
  }
}

uint32_t IndexOf(uint8_t selector, Input& in) {
  static const uint32_t kIndices[] = {0, 1, 2, 65535, 65536, 65537, 0xFFFFFFFF};
  return selector < 7 ? kIndices[selector] : in.Dword();
}

Request ReadRequest(uint8_t op, Input& in) {
  Request r;
  r.index = IndexOf((op >> 2) & 7, in);
  r.pad = op & 0x20;
  r.kind = in.Byte();
  switch (r.kind) {
    case dkInteger: r.integer = static_cast<int32_t>(in.Dword()); break;
    case dkReal: r.bits = in.Qword(); break;
    case dkString: {
      uint8_t n = in.Byte();
      r.nullText = n == 255;
      // The host's text ends at its first zero byte.
      std::string_view s = in.Bytes(r.nullText ? 0 : n & 63);
      r.text.assign(s.data(), strnlen(s.data(), s.size()));
      break;
    }
    default: break;
  }
  return r;
}

// Back to the state of a new project, under the default word.
void Reset() {
  S = State();
  Request text;
  text.index = 1;
  text.kind = dkString;
  text.text = "%1 + %2";
  Send(text);
  Send(Request());
}

}  // namespace
}  // namespace zemath::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zemath::fuzz;
  static bool initialised = false;
  HostWordScope restore;
  if (!initialised) {
    DllInit(OnEvent, OnData, kUserValue);
    initialised = true;
  }
  Reset();
  Input in(data, size);
  while (!in.Empty()) {
    uint8_t op = in.Byte();
    switch (op & 3) {
      case 0: Send(ReadRequest(op, in)); break;
      case 1: ReadVar(ReadRequest(op, in)); break;
      case 2:
        S.cw = LoadControlWord(in.Word());  // as it reads back
        LoadControlWord(0x037F);
        break;
      case 3: S.reentries = in.Byte() & 3; break;
    }
  }
  return 0;
}
