// The expression element: all of its evaluation state lives in its fields,
// which the tokenizer, the grammar, the built-in functions and the argument
// references share by name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "calc/char_class.h"
#include "calc/token_text.h"
#include "core/data.h"
#include "core/link.h"
#include "platform/failure.h"
#include "platform/fpu.h"

namespace zemath {

// Token kinds.
enum : uint8_t {
  tokNone = 0,      // an unlisted character, a malformed number, an operator followed by a sign
  tokName = 1,      // a name, lower-cased
  tokReal = 2,      // a number with a point or an exponent
  tokInteger = 3,   // digits only
  tokPunct = 4,     // % ( ) , [ ]
  tokOperator = 5,  // * + - / ^ not followed by a sign
  tokEnd = 6,       // the end mark
};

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
  int Depth = 0;
  struct Records {
    // speed: a constructor of its own, so that making the records runs the
    // records' own constructors alone, without zeroing them first.
    Records() {}
    TData Query;  // the index record of %n(i) and %n[i], answered in place by %n(i)
    TData Reply;  // what a link or an accessor answered
  };
  std::optional<Records> DataRecords;  // made when first needed, which most evaluations never are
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

  // Beyond the element's listed fields: where the scan goes on, the address
  // of the character at Pos in ExprText, which NextToken moves. Pos is set
  // from it only where its value is kept: when an evaluation fails.
  // speed (step 8): an address the scan reads directly, not Pos.
  const char* Scan = nullptr;
  // Pos := the position of Scan.
  void SyncPos() { Pos = static_cast<int16_t>(Scan - ExprText.data() + 1); }

  // Beyond the element's listed fields: the tokenizer's table of byte
  // classes, copied into every element, so that the scan reaches it from
  // the element it already holds in a register, where the shared table
  // would need the library's base address in one more.
  // speed (step 13): the class table in the element.
  std::array<uint8_t, 256> CharClass = scan::kClass;

  // Beyond the element's listed fields: the value of an integer token
  // (TextToInt of its digits, modulo 2^32), set by the scan that read it.
  uint32_t TokenValue = 0;

  // Beyond the element's listed fields: how the last request ended, set
  // before its output fires, so that a receiver may read it.
  TFailureNote LastFailure;

  // Beyond the element's listed fields: the evaluation under way, or null.
  // Set only while the protected step runs, it is also the busy mark that
  // refuses a request arriving from inside the evaluation.
  Evaluation* Running = nullptr;
};

}  // namespace zemath
