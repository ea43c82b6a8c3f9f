// The expression element's settings, its two inputs (Calculate and
// ChangeExpression) and its two outputs: when an evaluation runs, what it
// starts from, where its result goes and what a failure leaves behind.
#include "calc/element.h"

#include <cstring>

#include "calc/grammar.h"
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
[[gnu::always_inline]] inline void CopyRequest(TData& in, const TData& request) {
  char* copy = BaseKind(request) == dkString ? text::New(text::View(request.StrValue)) : nullptr;
  char* old = in.StrValue;
  std::memcpy(static_cast<void*>(&in), &request, sizeof(TData));
  in.StrValue = copy;
  text::Release(old);
}

// Marks the element busy for the life of the object, so that the mark is
// cleared on every way out, an exception that is not ours included.
class BusyMark {
 public:
  BusyMark(TZEMathParse& e, Evaluation& ev) : e_(e) { e_.Running = &ev; }
  ~BusyMark() { e_.Running = nullptr; }
  BusyMark(const BusyMark&) = delete;
  BusyMark& operator=(const BusyMark&) = delete;

 private:
  TZEMathParse& e_;
};

// What an evaluation writes before any check can stop it, put back before a
// speculating evaluation runs again. The argument cache needs nothing: a
// value is read from it only after this evaluation has set its flag.
struct Snapshot {
  explicit Snapshot(const TZEMathParse& e) : pos(e.Pos), inKind(e.InData.Kind) { CopyReal(lastResult, e.LastResult); }
  void PutBack(TZEMathParse& e) const {
    e.Pos = pos;
    e.InData.Kind = inKind;
    CopyReal(e.LastResult, lastResult);
  }
  int16_t pos;
  uint8_t inKind;
  double lastResult;
};

// One run of the protected step: evaluate, store the result, form the
// integer result, mark the element idle. Our own error objects end it;
// nothing else is caught. Replay: a speculating run found a flag up that the
// caller unmasks, with nothing sent out of the element yet; the flags are
// as they were at its start.
[[gnu::always_inline]] inline Outcome EvaluateOnce(TZEMathParse& e, FpuModeRequest mode, int32_t& integer) {
  Evaluation ev(mode);
  BusyMark busy(e, ev);
  Outcome outcome = Outcome::Completed;
  try {
    double result;
    EvaluateExpression(e, result);
    CopyReal(e.LastResult, result);
    if (!e.RealResult) {
      int64_t n = RoundToInt64(ev.Fpu, ev.Fpu.Load(e.LastResult));
      integer = static_cast<int32_t>(static_cast<uint32_t>(n));  // the low 32 bits
    }
    e.Pos = -1;
  } catch (const Exception& x) {
    outcome = x.Code() == errSyntax ? Outcome::SyntaxError : Outcome::OtherError;
  } catch (const SpeculationStop&) {
    outcome = Outcome::Replay;
  }
  if (outcome == Outcome::Replay || ev.Fpu.SpeculationFailed()) {
    ev.Fpu.Rewind();
    return Outcome::Replay;
  }
  return outcome;
}

// The exact run after a speculating one, from the state before it.
[[gnu::noinline]] Outcome Replay(TZEMathParse& e, const Snapshot& before, int32_t& integer) {
  before.PutBack(e);
  return EvaluateOnce(e, FpuModeRequest::ExactOnly, integer);
}

// The protected step, run again exactly when speculation fails.
[[gnu::always_inline]] inline Outcome Evaluate(TZEMathParse& e, FpuModeRequest mode, int32_t& integer) {
  Snapshot before(e);
  Outcome outcome = EvaluateOnce(e, mode, integer);
  return outcome == Outcome::Replay ? Replay(e, before, integer) : outcome;
}

// The calculate handler's work, in the FPU mode asked for.
// speed (step 2): inline in the handler, with Evaluate and CopyRequest, so a
// request makes no call for its own steps.
[[gnu::always_inline]] inline void CalculateRequest(FpuModeRequest mode, TZEMathParse& e, TData& data) {
  if (e.Running) {
    // A request from inside the element's own evaluation (an argument link's
    // handler): it cannot run on the one scan state, and it changes nothing.
    FireInteger(e.AuxLink, 1);
    return;
  }
  CopyRequest(e.InData, data);
  // An element that never had a text scans as the empty text.
  if (e.ExprText.empty()) e.ExprText.assign(1, kEndMark);

  // The session and the busy mark end inside Evaluate, so the outputs fire
  // under the caller's own control word, and a receiver may send this element
  // a new request that runs completely. What a receiver raises is not caught.
  int32_t integer = 0;
  Outcome outcome = Evaluate(e, mode, integer);
  if (outcome == Outcome::Completed) {
    if (e.RealResult)
      FireReal(e.ResultLink, e.LastResult);
    else
      FireInteger(e.ResultLink, integer);
  } else {
    e.Pos = static_cast<int16_t>(e.Pos - 1);  // 0 or more: not completed
    FireInteger(e.AuxLink, outcome == Outcome::SyntaxError ? 0 : 1);
  }
}

}  // namespace

void TZEMathParse::SetArgCount(int32_t count) {
  if (count < 0) RaiseRangeCheck();
  size_t n = static_cast<size_t>(count);
  ArgLinks.resize(n);
  ArgCache.resize(n, 0.0);
  ArgCached.resize(n, 0);
  ArgCount = count;
}

void TZEMathParse::SetExprText(std::string_view text) { ExprText = WithEndMark(text); }

void TZEMathParse::SetAngleMode(uint8_t mode) {
  SetRealBits(AngleFactor, mode == 0 ? kRadianFactor : kDegreeFactor);
}

void TZEMathParse::SetDefaultValue(const double& value) {
  CopyReal(DefaultValue, value);
  CopyReal(LastResult, value);
  Pos = -1;
}

void ZEMATH_REGISTER TZEMathParse::Calculate(void* target, TData* data, uint16_t) {
  CalculateRequest(FpuModeRequest::Fastest, *static_cast<TZEMathParse*>(target), *data);
}

void TZEMathParse::CalculateIn(FpuModeRequest mode, TZEMathParse& e, TData& data) {
  CalculateRequest(mode, e, data);
}

void ZEMATH_REGISTER TZEMathParse::ChangeExpression(void* target, TData* data, uint16_t) {
  TZEMathParse& e = *static_cast<TZEMathParse*>(target);
  if (e.Running || data->Kind != dkString) return;
  e.ExprText = WithEndMark(text::View(data->StrValue));
}

}  // namespace zemath
