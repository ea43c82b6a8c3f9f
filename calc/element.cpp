// The expression element's settings, its two inputs (Calculate and
// ChangeExpression) and its two outputs: when an evaluation runs, what it
// starts from, where its result goes and what a failure leaves behind.
#include "calc/element.h"

#include <cxxabi.h>

#include <cstring>

#include "calc/grammar.h"
#include "calc/tokenizer.h"
#include "core/data_ops.h"
#include "core/text.h"
#include "platform/exception.h"
#include "platform/real_bits.h"
#include "platform/real_math.h"

namespace zemath {
namespace {

constexpr uint64_t kRadianFactor = 0x3FF0000000000000ull;  // 1.0
constexpr uint64_t kDegreeFactor = 0x3F91DF46A2529D39ull;  // the 64-bit real nearest to pi/180

// What the protected step of one Calculate came to.
enum class Outcome : uint8_t { Completed, SyntaxError, OtherError, Replay };

std::string WithEndMark(std::string_view text) {
  std::string s;
  s.reserve(text.size() + 1);
  s.append(text);
  s += kEndMark;
  return s;
}

// InData := the request's value, every field of it. A text is copied into a
// block of our own, so the sender's block (a host's own, possibly) is never
// counted; the text handle of a value of any other kind means nothing and is
// not read.
// speed (step 2): inline in the handler.
[[gnu::always_inline]] inline void CopyRequest(TData& in, const TData& request) {
  char* copy = BaseKind(request) == dkString ? text::New(text::View(request.StrValue)) : nullptr;
  char* old = in.StrValue;
  std::memcpy(static_cast<void*>(&in), &request, sizeof(TData));
  in.StrValue = copy;
  text::Release(old);
}

// Marks the element busy for the life of the object, so that the mark is
// cleared on every way out, an exception that is not ours included; the
// token text's exhausted memory ends the evaluation meanwhile.
class BusyMark {
 public:
  BusyMark(TZEMathParse& e, Evaluation& ev) : e_(e) {
    e_.Running = &ev;
    e_.Token.NoMemoryExit = &ev.Exit;
  }
  ~BusyMark() {
    e_.Running = nullptr;
    e_.Token.NoMemoryExit = nullptr;
  }
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;

 private:
  TZEMathParse& e_;
};

// What an evaluation writes before any check can stop it, put back before a
// speculating evaluation runs again. The argument cache needs nothing: a
// value is read from it only after this evaluation has set its flag.
struct Snapshot {
  void Take(const TZEMathParse& e) {
    pos = e.Pos;
    inKind = e.InData.Kind;
    CopyReal(lastResult, e.LastResult);
  }
  void PutBack(TZEMathParse& e) const {
    e.Pos = pos;
    e.InData.Kind = inKind;
    CopyReal(e.LastResult, lastResult);
  }
  int16_t pos;
  uint8_t inKind;
  double lastResult;
};

// The reasons of the failures that come from outside the evaluation.
constexpr const char* kHostExceptionReason = "exception from host code";
constexpr const char* kRefusedRequestReason = "request from inside the element's own evaluation";

// The 1-based start of the token at which the evaluation stopped. A failure
// inside a token's scan (exhausted memory, before the scan moves on) finds
// that token's start already kept in Token.
int32_t StopPosition(const TZEMathParse& e, bool inTokenScan) {
  const char* at = inTokenScan ? e.Token.Start() : CurrentTokenStart(e);
  return static_cast<int32_t>(at - e.ExprText.data() + 1);
}

}  // namespace

void TZEMathParse::SetArgCount(int32_t count) {
  if (count < 0) RaiseRangeCheck();
  size_t n = static_cast<size_t>(count);
  ArgLinks.resize(n);
  ArgCache.resize(n);  // new entries 0.0, zeroed as bytes
  ArgCached.resize(n, 0);
  ArgCount = count;
}

void TZEMathParse::SetExprText(std::string_view text) { ExprText = WithEndMark(text); }

void TZEMathParse::SetAngleMode(uint8_t mode) { SetRealBits(AngleFactor, mode == 0 ? kRadianFactor : kDegreeFactor); }

void TZEMathParse::SetDefaultValue(const double& value) {
  CopyReal(DefaultValue, value);
  CopyReal(LastResult, value);
  Pos = -1;
}

template <FpuModeRequest kMode>
void ZEMATH_REGISTER TZEMathParse::CalculateIn(void* target, TData* data, uint16_t) {
  TZEMathParse& e = *static_cast<TZEMathParse*>(target);
  if (e.Running) {
    // A request from inside the element's own evaluation (an argument link's
    // handler): it cannot run on the one scan state, and it changes nothing
    // but the note a receiver of its error reads. It evaluated nothing, so
    // it has no position; the outer evaluation's own outcome replaces the
    // note when that ends.
    e.LastFailure = {kRefusedRequestReason, 0, errRefusedRequest};
    FireInteger(e.AuxLink, 1);
    return;
  }
  CopyRequest(e.InData, *data);
  // An element that never had a text scans as the empty text.
  if (e.ExprText.empty()) e.ExprText.assign(1, kEndMark);

  // The protected step: evaluate, store the result, form the integer result,
  // mark the element idle. A failure of the evaluation jumps back to its
  // start with the code (platform/failure.h), with nothing thrown or
  // allocated; anything raised by host code (a link handler's exception) is
  // caught and reported as error kind 1, or as the kind of the library's
  // error object, but for the unwinding of a cancelled thread, which must go
  // on. A speculating run that found a flag up the caller unmasks is run
  // again on the guarded road, from the state before it.
  // speed (step 2): all of it in the handler itself, so a request makes no
  // call for its own steps (bench/STEPS.md, "The shape of the sum and of
  // the handler").
  // The session and the busy mark end with each run, so the outputs fire
  // under the caller's own control word, and a receiver may send this element
  // a new request that runs completely. What a receiver raises is not caught.
  Snapshot before;  // taken only by a speculating run, the only one that is run again
  FpuModeRequest mode = kMode;
  int32_t integer;  // set by a completed evaluation with integer results
  Outcome outcome;
  for (;;) {
    Evaluation ev(mode, e.ExprText.size() - 1);  // the text without its end mark
    BusyMark busy(e, ev);
    if (ev.Fpu.Speculating()) before.Take(e);
    outcome = Outcome::Completed;
    try {
      if (ZE_SET_FAILURE_EXIT(ev.Exit) == 0) {
        double result;
        EvaluateExpression(e, result);
        CopyReal(e.LastResult, result);
        if (!e.RealResult) {
          int64_t n = RoundToInt64(ev.Fpu, ev.Fpu.Load(e.LastResult));
          integer = static_cast<int32_t>(static_cast<uint32_t>(n));  // the low 32 bits
        }
        e.Pos = -1;
        e.LastFailure.Reason = nullptr;
      } else {
        // A run that is replayed has its note replaced by the replay's.
        e.LastFailure = {ev.Exit.reason, StopPosition(e, ev.Exit.code == errOutOfMemory), ev.Exit.code};
        outcome = ev.Exit.code == kStoppedForReplay ? Outcome::Replay
                  : ev.Exit.code == errSyntax       ? Outcome::SyntaxError
                                                    : Outcome::OtherError;
      }
    } catch (const abi::__forced_unwind&) {
      throw;
    } catch (const Exception& x) {  // the library's error object, raised by a link handler
      e.LastFailure = {kHostExceptionReason, StopPosition(e, false), x.Code()};
      outcome = x.Code() == errSyntax ? Outcome::SyntaxError : Outcome::OtherError;
    } catch (...) {
      e.LastFailure = {kHostExceptionReason, StopPosition(e, false), errHostException};
      outcome = Outcome::OtherError;
    }
    if (outcome != Outcome::Replay && !ev.Fpu.SpeculationFailed()) break;
    ev.Fpu.Rewind();
    before.PutBack(e);
    mode = FpuModeRequest::Guarded;  // the replay: under the caller's own word, to the fault
  }
  if (outcome == Outcome::Completed) {
    if (e.RealResult)
      FireReal(e.ResultLink, e.LastResult);
    else
      FireInteger(e.ResultLink, integer);
  } else {
    WriteBackScan(e);                         // where the scan stopped, whichever way the evaluation ended
    e.Pos = static_cast<int16_t>(e.Pos - 1);  // 0 or more: not completed
    FireInteger(e.AuxLink, outcome == Outcome::SyntaxError ? 0 : 1);
  }
}

template void ZEMATH_REGISTER TZEMathParse::CalculateIn<FpuModeRequest::Fastest>(void*, TData*, uint16_t);
template void ZEMATH_REGISTER TZEMathParse::CalculateIn<FpuModeRequest::ExactOnly>(void*, TData*, uint16_t);
template void ZEMATH_REGISTER TZEMathParse::CalculateIn<FpuModeRequest::Guarded>(void*, TData*, uint16_t);

void ZEMATH_REGISTER TZEMathParse::ChangeExpression(void* target, TData* data, uint16_t) {
  TZEMathParse& e = *static_cast<TZEMathParse*>(target);
  if (e.Running || data->Kind != dkString) return;
  e.ExprText = WithEndMark(text::View(data->StrValue));
}

}  // namespace zemath
