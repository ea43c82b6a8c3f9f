// Fuzz target: one expression element, driven through its two inputs as the
// project drives it. The input gives the host's control word, the element's
// settings, the request value and the text; argument links may be connected
// to a host side that answers with every kind of value (arrays and matrices
// through real accessors), and that even sends the element a request from
// inside its evaluation or loads a control word of its own. Every input runs
// three times, on the fastest road (bare; where the host unmasks something,
// guarded for a short text, or speculating with an exact replay), on the
// guarded road forced on, and in the exact mode forced on, and the three
// must look the same to the host: what the outputs fire, the data requests,
// the element's results and the host's control word and exception flags
// afterwards, but for the underflow and precision flags of a request that
// fails with overflow or underflow, which a fault under the host's own word
// leaves down (the faulting operation is not completed).
//
// Input: cw(2) flags(1) kind(1) payload(8) default(8) answers(1) text(rest)
//   flags: bit 0 RealResult, bit 1 degrees, bit 2 argument links connected,
//          bit 3 a second Calculate, bits 4-6 ArgCount
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "calc/element.h"
#include "core/accessor.h"
#include "core/data.h"
#include "core/link.h"
#include "core/text.h"
#include "fuzz_host.h"
#include "platform/error_codes.h"

namespace zemath::fuzz {
namespace {

struct Harness {
  TZEMathParse* element = nullptr;
  uint16_t cw = 0x037F;
  uint8_t answers = 0;
  uint64_t payload = 0;
  uint32_t argCalls = 0;  // data requests and accessor calls so far
  bool reentering = false;
  // What the outputs fired for the request under way.
  int results = 0, errors = 0, innerErrors = 0;
  TData last;
  TArrayAccessor array{};
  TMatrixAccessor matrix{};
  TEventLink forwardTo{};                         // where a forwarding answer sends the value on
  FpuModeRequest road = FpuModeRequest::Fastest;  // the road of this run
  std::string trace;                              // what the host saw, to compare the two roads
} H;

// Appends one observation to the trace.
void Note(const char* what, uint64_t a = 0, uint64_t b = 0) {
  char buf[96];
  snprintf(buf, sizeof buf, "%s %llx %llx\n", what, static_cast<unsigned long long>(a),
           static_cast<unsigned long long>(b));
  H.trace += buf;
}

uint64_t RealBitsOf(const double& d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// Text for an answer: the payload's bytes up to its first zero.
std::string_view PayloadText(const uint64_t& payload) {
  const char* p = reinterpret_cast<const char*>(&payload);
  return std::string_view(p, strnlen(p, sizeof payload));
}

// A host handler hands its text over to the library's record: the old text
// of the record is dropped, the new one is a block of the library's layout.
void Answer(TData& out, uint8_t kind, uint32_t seed) {
  char* old = out.StrValue;
  out.StrValue = nullptr;
  out.Kind = kind;
  uint64_t bits = H.payload ^ (static_cast<uint64_t>(seed) * 0x9E3779B97F4A7C15ull);
  switch (kind) {
    case dkInteger: out.IntValue = static_cast<int32_t>(bits); break;
    case dkReal: std::memcpy(&out.RealValue, &bits, sizeof bits); break;
    case dkString: out.StrValue = text::New(PayloadText(H.payload)); break;
    case dkArray: SetAccessorAddress(out, &H.array); break;
    case dkMatrix: SetAccessorAddress(out, &H.matrix); break;
    default: out.IntValue = static_cast<int32_t>(bits); break;
  }
  text::Release(old);
}

uint8_t ZEMATH_REGISTER GetItem(uintptr_t context, TData* index, TData* out) {
  CheckHostFpu(H.cw, "GetItem");
  ZE_FUZZ_CHECK(context == 0xA11A, "array context");
  ZE_FUZZ_CHECK(index->Kind == dkReal && out->Kind == dkNone, "item records");
  Note("item", RealBitsOf(index->RealValue), HostControlWord());
  uint32_t n = H.argCalls++;
  static const uint8_t kinds[] = {dkNone, dkInteger, dkReal, dkString, 99};
  Answer(*out, kinds[(H.answers + n) % 5], n);
  return static_cast<uint8_t>((H.answers >> 3) + n) % 3;  // 0: no item
}

void ZEMATH_REGISTER GetCell(uintptr_t context, int32_t x, int32_t y, TData* out) {
  CheckHostFpu(H.cw, "GetCell");
  ZE_FUZZ_CHECK(context == 0xCE11, "matrix context");
  ZE_FUZZ_CHECK(out->Kind == dkNone, "cell record");
  Note("cell", static_cast<uint32_t>(x) | uint64_t{static_cast<uint32_t>(y)} << 32, HostControlWord());
  uint32_t n = H.argCalls++;
  static const uint8_t kinds[] = {dkNone, dkInteger, dkReal, dkString, dkArray};
  Answer(*out, kinds[static_cast<uint32_t>(x ^ y ^ H.answers) % 5], n);
}

// The forwarded-to link: a second handler in the chain.
void ZEMATH_REGISTER Forwarded(void*, TData* value, uint16_t) {
  ZE_FUZZ_CHECK(!(value->Kind & dkForward), "the flag is cleared before the next link");
  Note("forwarded", value->Kind);
  Answer(*value, dkReal, H.argCalls++);
}

// A connected argument link: the host side of a data request.
void ZEMATH_REGISTER ArgAnswer(void* target, TData* value, uint16_t) {
  ZE_FUZZ_CHECK(target == &H, "argument link target");
  CheckHostFpu(H.cw, "argument link");
  Note("data", value->Kind | uint64_t{HostControlWord()} << 8, RealBitsOf(value->RealValue));
  uint32_t n = H.argCalls++;
  switch ((H.answers + n) % 11) {
    case 0: break;  // left as it came: the call form reads its own index back
    case 1: Answer(*value, dkNone, n); break;
    case 2: Answer(*value, dkInteger, n); break;
    case 3: Answer(*value, dkReal, n); break;
    case 4: Answer(*value, dkString, n); break;
    case 5: Answer(*value, dkArray, n); break;
    case 6: Answer(*value, dkMatrix, n); break;
    case 7: Answer(*value, static_cast<uint8_t>(3 + n % 120), n); break;
    case 8:  // pass the value on to a second handler
      value->Kind |= dkForward;
      value->NextLink = (n & 1) ? &H.forwardTo : nullptr;
      break;
    case 9: {  // a request from inside the evaluation: refused, error kind 1
      TData request;
      request.Kind = dkInteger;
      H.reentering = true;
      TZEMathParse::Calculate(H.element, &request, 0);
      TData text;
      text.Kind = dkString;
      text.StrValue = text::New("1+1");
      TZEMathParse::ChangeExpression(H.element, &text, 1);
      H.reentering = false;
      break;
    }
    case 10:  // the host changes its own control word: it rules from now on
      H.cw = LoadControlWord(static_cast<uint16_t>(H.payload >> (n % 4 * 16)));
      Answer(*value, dkInteger, n);
      break;
  }
}

void ZEMATH_REGISTER Receive(void* target, TData* value, uint16_t index) {
  ZE_FUZZ_CHECK(target == &H, "output target");
  CheckHostFpu(H.cw, "output");
  Note(index == 0 ? "result" : "error", value->Kind | uint64_t{static_cast<uint32_t>(value->IntValue)} << 8,
       RealBitsOf(value->RealValue));
  if (H.reentering) {
    ZE_FUZZ_CHECK(index == 1 && value->Kind == dkInteger && value->IntValue == 1,
                  "a refused inner request fires error kind 1");
    ++H.innerErrors;
    return;
  }
  if (index == 0)
    ++H.results;
  else
    ++H.errors;
  H.last = *value;
}

void Calculate(TZEMathParse& e, TData& request) {
  TData before = request;  // the request is only read
  H.results = H.errors = 0;
  LoadControlWord(H.cw);
  if (H.road == FpuModeRequest::ExactOnly)
    TZEMathParse::CalculateIn<FpuModeRequest::ExactOnly>(&e, &request, 0);
  else if (H.road == FpuModeRequest::Guarded)
    TZEMathParse::CalculateIn<FpuModeRequest::Guarded>(&e, &request, 0);
  else
    TZEMathParse::Calculate(&e, &request, 0);
  CheckHostFpu(H.cw, "after Calculate");
  uint16_t flags = HostStatusWord() & 0xFFu;
  uint8_t code = e.LastFailure.Reason ? e.LastFailure.Code : 0;
  if (code == errOverflow || code == errUnderflow) flags &= ~(H.cw & 0x30);  // underflow and precision, masked
  Note("after", HostControlWord() | uint64_t{flags} << 16 | uint64_t{static_cast<uint16_t>(e.Pos)} << 32,
       RealBitsOf(e.LastResult) ^ RealBitsOf(e.DefaultValue) * 3);
  LoadControlWord(0x037F);

  ZE_FUZZ_CHECK(H.results + H.errors == 1, "exactly one output fires", H.results, H.errors);
  ZE_FUZZ_CHECK(e.Running == nullptr, "idle afterwards");
  ZE_FUZZ_CHECK(std::memcmp(&before, &request, sizeof request) == 0, "the request is unchanged");
  if (H.results) {
    ZE_FUZZ_CHECK(e.Pos == -1, "a completed evaluation leaves the element idle", e.Pos);
    ZE_FUZZ_CHECK(H.last.Kind == (e.RealResult ? dkReal : dkInteger), "result kind", H.last.Kind);
    if (e.RealResult) ZE_FUZZ_CHECK(std::memcmp(&H.last.RealValue, &e.LastResult, 8) == 0, "the result is LastResult");
  } else {
    ZE_FUZZ_CHECK(e.Pos >= 0, "a failed evaluation is marked", e.Pos);
    ZE_FUZZ_CHECK(H.last.Kind == dkInteger && (H.last.IntValue == 0 || H.last.IntValue == 1), "error kind", H.last.Kind,
                  H.last.IntValue);
  }
}

// The fields of one input.
struct Setup {
  uint16_t cw;
  uint8_t flags, kind, answers;
  uint64_t payload, defaultBits;
  std::string_view text;
};

// One run of the input on one road, from a fresh element and host side.
std::string RunRoad(const Setup& in, FpuModeRequest road) {
  H.road = road;
  H.trace.clear();
  H.cw = in.cw;
  H.payload = in.payload;
  H.answers = in.answers;
  TZEMathParse e;
  H.element = &e;
  H.argCalls = 0;
  H.array = {{}, GetItem, 0xA11A};
  H.matrix = {{}, GetCell, 0xCE11};
  H.forwardTo = MakeLink(Forwarded, &H, 7);
  e.SetArgCount((in.flags >> 4) & 7);
  e.SetExprText(in.text);
  e.RealResult = in.flags & 1;
  double defaultValue;
  std::memcpy(&defaultValue, &in.defaultBits, sizeof defaultValue);
  e.SetDefaultValue(defaultValue);
  e.SetAngleMode(in.flags & 2);
  e.ResultLink = MakeLink(Receive, &H, 0);
  e.AuxLink = MakeLink(Receive, &H, 1);
  if (in.flags & 4)
    for (size_t i = 0; i < e.ArgLinks.size(); ++i) e.ArgLinks[i] = MakeLink(ArgAnswer, &H, static_cast<uint16_t>(i));

  TData request;
  Answer(request, in.kind, 0);
  Calculate(e, request);
  if (in.flags & 8) {
    Answer(request, in.kind, 1);
    Calculate(e, request);
  }
  H.last = TData();
  return H.trace;
}

}  // namespace
}  // namespace zemath::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zemath;
  using namespace zemath::fuzz;
  using zemath::TData;  // the library's, not zemath.h's record it derives from
  Input in(data, size);
  HostWordScope restore;
  InstallDispatcher();

  Setup setup;
  setup.cw = LoadControlWord(in.Word());  // as it reads back
  LoadControlWord(0x037F);
  setup.flags = in.Byte();
  setup.kind = in.Byte();
  setup.payload = in.Qword();
  setup.defaultBits = in.Qword();
  setup.answers = in.Byte();
  setup.text = in.Rest();

  std::string fastest = RunRoad(setup, FpuModeRequest::Fastest);
  std::string guarded = RunRoad(setup, FpuModeRequest::Guarded);
  std::string exact = RunRoad(setup, FpuModeRequest::ExactOnly);
  if (fastest != exact || guarded != exact) {
    std::fprintf(stderr, "fastest road:\n%sguarded road:\n%sexact mode:\n%s", fastest.c_str(), guarded.c_str(),
                 exact.c_str());
    Fail("the roads differ", setup.cw);
  }
  return 0;
}
