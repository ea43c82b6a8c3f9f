// The tokenizer: cuts ExprText into tokens one at a time, from the scan
// state's cursor onwards, by the byte classes of calc/char_class.h. It relies
// on the text ending with the end mark (or, failing that, on the string's
// terminating zero): neither belongs to any character class that a scanning
// loop takes, so no loop ever reads past the text. It lives in this header so
// that NextToken, with the number scan, is expanded into every grammar level
// that reads a token (a call per token would cost more than scanning most
// tokens does); the scans of exponents and names stay calls of their own.
//
// Every token is kept in the scan state as it is made (its cursor and its
// word), with the integer's value and a number's or name's text in Token,
// before anything can fail, so that a failure finds the current token there.
//
// A failure may jump through this file's frames: see the jump rule in
// platform/failure.h.
#pragma once

#include <cstdint>

#include "calc/element.h"

namespace zemath {
namespace scan {

// Each byte to itself, but the 26 ASCII capitals to their small letters.
struct AsciiLowerTable {
  uint8_t map[256];
  constexpr AsciiLowerTable() : map() {
    for (int c = 0; c < 256; ++c) map[c] = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  }
};
inline constexpr AsciiLowerTable kAsciiLowerTable;
inline constexpr const uint8_t (&kAsciiLower)[256] = kAsciiLowerTable.map;

// The class of the byte at p, from the element's own copy of the table.
inline uint8_t ClassOf(const TZEMathParse& e, const char* p) {
  return e.Scan.CharClass[static_cast<unsigned char>(*p)];
}

inline const char* SkipBlanks(const TZEMathParse& e, const char* p) {
  while (ClassOf(e, p) == ccBlank) ++p;
  return p;
}

inline const char* SkipDigits(const TZEMathParse& e, const char* p) {
  while (ClassOf(e, p) == ccDigit) ++p;
  return p;
}

inline bool IsSign(char c) { return c == '+' || c == '-'; }

// The token t, made with the scan moved on to p.
// speed (step 23; 1 instruction a term of «1+1+…+1» and 1 to 2 a term of the
// 30 KiB sum, both widths): expanded as NextToken is.
[[gnu::always_inline]] inline TTok Made(TZEMathParse& e, const char* p, TTok t) {
  e.Scan.Cursor = p;
  e.Scan.Current = t;
  return t;
}

// An operator character: tokOperator, unless a sign follows it (blanks
// between them or not); then an empty tokNone, left on that sign.
// speed (step 23, with Made).
[[gnu::always_inline]] inline TTok ScanOperator(TZEMathParse& e, const char* p) {
  const char* next = SkipBlanks(e, p + 1);
  if (!IsSign(*next)) return Made(e, next, TokenOf(*p));
  e.Token.clear();
  return Made(e, next, tokNone);
}

// The exponent of a number, entered on its "E" or "e" with the mantissa in
// Token: the letter as written, an optional sign, digits. Blanks may stand
// after the letter and after the sign; none is kept: a token with blanks is
// copied without them, any other refers to the text.
[[gnu::noinline]] inline TTok ScanExponent(TZEMathParse& e, const char* p) {
  TTokenText& token = e.Token;
  const char* const letter = p;
  p = SkipBlanks(e, p + 1);
  const char* sign = nullptr;
  if (IsSign(*p)) {
    sign = p;
    p = SkipBlanks(e, p + 1);
  }
  const char* const digits = p;
  bool malformed = ClassOf(e, p) != ccDigit;  // what was taken stays in Token
  if (!malformed) p = SkipDigits(e, p);
  const char* const last = sign ? sign : letter;  // the last character kept before the digits
  bool written = letter == token.end() && (!sign || sign == letter + 1) && last + 1 == digits;
  if (written) {  // as the text has it, without a blank
    token.ReferNumber(token.data(), static_cast<size_t>((malformed ? last + 1 : p) - token.data()));
  } else {
    token.Assign(token.data(), token.size());
    token.push_back(*letter);
    if (sign) token.push_back(*sign);
    if (!malformed) token.Append(digits, static_cast<size_t>(p - digits));
  }
  return Made(e, p, malformed ? tokNone : tokReal);
}

// digits [ "." digits ] [ "E" [ sign ] digits ], at least one digit before the
// exponent, with blanks allowed before and after the exponent letter and
// after its sign, none of them kept in Token. Without an exponent the number
// ends after the blanks that follow it; with one, right after its last digit.
inline TTok ScanNumber(TZEMathParse& e, const char* p) {
  const char* start = p;
  // The value of the digits, modulo 2^32, as the loop reads them: an
  // integer token's value, so that nothing reads its digits again.
  // speed (step 14): the integer built in the digit loop.
  uint32_t value = 0;
  while (ClassOf(e, p) == ccDigit) value = value * 10u + (static_cast<unsigned char>(*p++) - '0');
  e.Scan.Value = value;
  TTok kind = tokInteger;
  if (*p == '.') {
    p = SkipDigits(e, p + 1);
    if (p - start == 1) {  // a point without digits: no exponent is looked for
      e.Token.ReferNumber(start, 1);
      return Made(e, p, tokNone);
    }
    kind = tokReal;
  }
  e.Token.ReferNumber(start, static_cast<size_t>(p - start));
  p = SkipBlanks(e, p);
  return *p == 'E' || *p == 'e' ? ScanExponent(e, p) : Made(e, p, kind);
}

// A name start, then letters, digits, "_" and bytes 192 to 255, with only the
// ASCII capitals lower-cased.
[[gnu::noinline]] inline TTok ScanName(TZEMathParse& e, const char* p) {
  const char* start = p;
  bool capitals = false;
  do capitals |= ClassOf(e, p) == ccUpper;
  while (ClassOf(e, ++p) >= ccDigit);
  TTokenText& token = e.Token;
  // Copied, never referred to: function names are looked up by the packed
  // form of the token's own buffer.
  token.Assign(start, static_cast<size_t>(p - start));
  if (capitals) token.Translate(kAsciiLower);
  return Made(e, p, tokName);
}

}  // namespace scan

// Scans from the scan state's cursor and gives the token it made, which the
// scan state keeps too, with the cursor moved past what it consumed. What it
// cannot use comes back as tokNone, with no failure; the one failure it can
// end the evaluation with is exhausted memory, when a token copied into the
// token's own buffer outgrows it (calc/token_text.h).
[[gnu::always_inline]] inline TTok NextToken(TZEMathParse& e) {
  const char* p = scan::SkipBlanks(e, e.Scan.Cursor);
  uint8_t c = scan::ClassOf(e, p);
  // speed (step 23; a term of «1+1+…+1»: 4 instructions on i386, 2 on
  // x86-64): an operator, the token after most operands, found before the
  // jump by class.
  if (c == scan::ccOperator) return scan::ScanOperator(e, p);
  switch (c) {
    case scan::ccEnd: return scan::Made(e, p, tokEnd);  // stays on the end mark, so every later call ends here too
    case scan::ccPunct: return scan::Made(e, p + 1, TokenOf(*p));
    case scan::ccPoint:
    case scan::ccDigit: return scan::ScanNumber(e, p);
    case scan::ccUpper:
    case scan::ccLetter: return scan::ScanName(e, p);
    default:  // unlisted: tokNone, and the scan stays on the character
      e.Token.clear();
      return scan::Made(e, p, tokNone);
  }
}

// NextToken where a number is expected: the same token, with the number
// scanned without the jump by class when it is one.
// speed (step 18; 4.5 instructions a plain reference on i386, 7.5 on x86-64,
// though on i386 the sums without references count up to 2.5 a term more
// beside it): the number scanned directly.
[[gnu::always_inline]] inline TTok NextNumberToken(TZEMathParse& e) {
  const char* p = scan::SkipBlanks(e, e.Scan.Cursor);
  if (scan::ClassOf(e, p) == scan::ccDigit) return scan::ScanNumber(e, p);
  return NextToken(e);
}

// The scan state at the start of the text, with no token read yet.
inline void StartScan(TZEMathParse& e) {
  e.Scan.Cursor = e.ExprText.c_str();
  e.Scan.Current = TScanState::kNoToken;
}

// Where the current token begins: at its own text for a number or a name,
// one character back for punctuation, and back over the blanks after an
// operator; an empty token begins where the scan stopped, but for an
// operator followed by a sign, whose empty token is the operator's. Before
// the first token, the start of the text.
const char* CurrentTokenStart(const TZEMathParse& e);

// Pos, Token and TokenKind := what the scan state holds, when an evaluation
// has failed (a completed one ends on the end token, which it writes
// itself, and Pos -1). Before the first token only Pos: Token and TokenKind
// keep the last evaluation's.
void WriteBackScan(TZEMathParse& e);

}  // namespace zemath
