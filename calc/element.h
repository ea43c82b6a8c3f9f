// The expression element: its listed fields, which the grammar, the built-in
// functions and the argument references share by name, the tokenizer's state
// apart from them, and what the handler keeps beside an evaluation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/char_class.h"
#include "calc/token.h"
#include "calc/token_text.h"
#include "core/data.h"
#include "core/link.h"
#include "platform/failure.h"
#include "platform/fpu.h"

namespace zemath {

// Pos is 16 bits wide, so a longer text cannot be scanned.
inline constexpr size_t kMaxExprLength = 32766;

// What the last request that ran the calculate handler came to, kept for a
// host that asks for the details of a failure: its code, its constant
// reason, and the 1-based start of the token at which the evaluation
// stopped (0 where nothing was evaluated). No reason: the request completed,
// or none has run.
struct TFailureNote {
  const char* Reason = nullptr;
  int32_t Position = 0;
  uint8_t Code = 0;
};

// What one evaluation needs beyond the element's fields: its failure exit,
// the FPU session that gives it the caller's settings, the nesting depth, and
// the records of the data requests of argument references. The records live
// here, not in the frames that fill them, because a failure jumps past those
// frames (platform/failure.h): whatever text an answer holds is released with
// the evaluation. After a failure the exit holds its code and reason.
struct Evaluation {
  // textLength: the expression's, which decides the FPU session's road
  // under some words (platform/fpu.h).
  explicit Evaluation(FpuModeRequest request, size_t textLength = FpuSession::kUnknownLength)
      : Fpu(Exit, request, textLength) {}
  FailureExit Exit;  // set by the calculate handler before the evaluation starts
  FpuSession Fpu;
  int Depth = 0;  // of the sums under way: a new evaluation starts from none
  // How many arguments a reference may name: ArgCount, within the three
  // arrays, which SetArgCount keeps equally long (an ArgCount written
  // directly past them must not reach beyond them). Set at the start.
  uint32_t Arguments = 0;
  struct Records {
    // speed: a constructor of its own, so that making the records runs the
    // records' own constructors alone, without zeroing them first.
    Records() {}
    TData Query;  // the index record of %n(i) and %n[i], answered in place by %n(i)
    TData Reply;  // what a link or an accessor answered
  };
  std::optional<Records> DataRecords;  // made when first needed, which most evaluations never are
};

// The tokenizer's state: where the scan goes on, the current token and an
// integer token's value, with the byte classes it reads the text by. The
// grammar levels hand the current token to each other as a value (TTok);
// the state keeps what a failure needs after its jump has left the frames
// that held that value. Pos, Token and TokenKind are not written by the
// scan but from this state where their values are kept: when an evaluation
// fails (WriteBackScan in calc/tokenizer.h), and when it completes, on the
// end token. Token is the one exception: a number's or a name's text is
// written into it by the scan itself, since the grammar reads that text
// there. No host reads these fields during an evaluation: a call out of the
// element gives the host nothing of the element.
struct TScanState {
  // Current before the evaluation's first token: neither a kind nor a
  // character of a token.
  static constexpr TTok kNoToken = 0xFF;
  const char* Cursor = nullptr;  // the address of the next character to scan
  TTok Current = kNoToken;       // the current token, as NextToken gave it
  uint32_t Value = 0;            // an integer token's value: TextToInt of its digits, modulo 2^32
  // The table of byte classes, copied into every element, so that the scan
  // reaches it from the element it already holds in a register, where the
  // shared table would need the library's base address in one more.
  // speed (step 13; i386 PIC only: 8 instructions a term of «1+1+…+1» and 37
  // on «%1 + %2»; x86-64 none a term, 6 on «%1 + %2»).
  std::array<uint8_t, 256> CharClass = scan::kClass;
};

class TZEMathParse {
 public:
  int32_t ArgCount = 0;              // number of argument inputs, the length of the three arrays
  TTokenText Token;                  // text of the current token
  uint8_t TokenKind = tokNone;       // kind of the current token
  std::string ExprText;              // the expression text followed by the end mark
  int16_t Pos = 0;                   // 1-based scan position; -1 when idle after a completed evaluation
  double LastResult = 0.0;           // result of the last completed evaluation, the value of %0
  double DefaultValue = 0.0;         // what LastResult falls back to after a failed evaluation
  double AngleFactor = 0.0;          // 1.0 for radians, pi/180 for degrees
  TData InData;                      // the value of the current calculate request
  std::vector<double> ArgCache;      // each argument's value as read in this evaluation
  std::vector<uint8_t> ArgCached;    // true once ArgCache holds this evaluation's value
  std::vector<TEventLink> ArgLinks;  // the data link of each argument input
  TEventLink AuxLink{};              // error output: the error kind of each failed evaluation
  TEventLink ResultLink{};           // result output: each result
  bool RealResult = false;           // results as 64-bit reals, or as rounded integers

  // Settings; each changes only what it names.
  // The three arrays resized to count (new entries unconnected, 0.0, false),
  // then ArgCount; a negative count is the range-check error, changing nothing.
  void SetArgCount(int32_t count);
  // ExprText := text followed by the end mark.
  void SetExprText(std::string_view text);
  // 0 selects radians, any other value degrees.
  void SetAngleMode(uint8_t mode);
  // DefaultValue and LastResult := value, and the element is idle (Pos -1).
  // By reference: the real is copied as a bit pattern, never through the FPU.
  void SetDefaultValue(const double& value);

  // Inputs, as link handlers: the target is the element; neither looks at the
  // index or changes the value it is given.
  // Calculate with the FPU mode asked of its evaluations: tests run requests
  // in the exact mode throughout, to compare them with the fastest road. Not
  // checked for references bound to null in the sanitizer build: its catch of
  // a thread's forced unwinding binds one, which has no object.
  template <FpuModeRequest kMode>
  __attribute__((no_sanitize("null"))) static void ZEMATH_REGISTER CalculateIn(void* target, TData* data,
                                                                               uint16_t index);
  // Evaluates the text for the value that comes with the request, then fires
  // exactly one of ResultLink and AuxLink.
  // speed (step 6): the handler itself, not a call of it, so a request
  // makes no extra call on its way in.
  static constexpr TLinkHandler Calculate = &CalculateIn<FpuModeRequest::Fastest>;
  // A dkString replaces the text; any other kind is ignored.
  static void ZEMATH_REGISTER ChangeExpression(void* target, TData* data, uint16_t index);

  // The tokenizer's state, apart from the listed fields above.
  TScanState Scan;

  // What the handler keeps beside the evaluation. LastFailure: how the last
  // request ended, set before its output fires, so that a receiver may read
  // it. Running: the evaluation under way, or null; set only while the
  // protected step runs, it is also the busy mark that refuses a request
  // arriving from inside the evaluation.
  TFailureNote LastFailure;
  Evaluation* Running = nullptr;
};

}  // namespace zemath
