// The tokenizer: cuts ExprText into tokens one at a time, from Scan onwards,
// by the byte classes of calc/char_class.h. It relies on the text ending
// with the end mark (or, failing that, on the string's terminating zero):
// neither belongs to any character class that a scanning loop takes, so no
// loop ever reads past the text. It lives in this
// header so that NextToken, with the number scan, is expanded into every
// grammar level that reads a token (a call per token would cost more than
// scanning most tokens does); the scans of exponents and names stay calls of
// their own.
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
inline uint8_t ClassOf(const TZEMathParse& e, const char* p) { return e.CharClass[static_cast<unsigned char>(*p)]; }

inline const char* SkipBlanks(const TZEMathParse& e, const char* p) {
  while (ClassOf(e, p) == ccBlank) ++p;
  return p;
}

inline const char* SkipDigits(const TZEMathParse& e, const char* p) {
  while (ClassOf(e, p) == ccDigit) ++p;
  return p;
}

inline bool IsSign(char c) { return c == '+' || c == '-'; }

// An operator character: tokOperator, unless a sign follows it (blanks
// between them or not); then an empty tokNone, left on that sign.
inline const char* ScanOperator(TZEMathParse& e, const char* p) {
  const char* next = SkipBlanks(e, p + 1);
  if (!IsSign(*next)) {
    e.Token.ReferOne(p);
    e.TokenKind = tokOperator;
  } else {
    e.Token.clear();
    e.TokenKind = tokNone;
  }
  return next;
}

// The exponent of a number, entered on its "E" or "e" with the mantissa in
// Token: the letter as written, an optional sign, digits. Blanks may stand
// after the letter and after the sign; none is kept: a token with blanks is
// copied without them, any other refers to the text.
[[gnu::noinline]] inline const char* ScanExponent(TZEMathParse& e, const char* p) {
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
  e.TokenKind = malformed ? tokNone : tokReal;
  return p;
}

// digits [ "." digits ] [ "E" [ sign ] digits ], at least one digit before the
// exponent, with blanks allowed before and after the exponent letter and
// after its sign, none of them kept in Token. Without an exponent the number
// ends after the blanks that follow it; with one, right after its last digit.
// speed (step 11): expanded wherever a token is read.
[[gnu::always_inline]] inline const char* ScanNumber(TZEMathParse& e, const char* p) {
  const char* start = p;
  // The value of the digits, modulo 2^32, as the loop reads them: an
  // integer token's value, so that nothing reads its digits again.
  // speed (step 14): the integer built in the digit loop.
  uint32_t value = 0;
  while (ClassOf(e, p) == ccDigit) value = value * 10u + (static_cast<unsigned char>(*p++) - '0');
  e.TokenValue = value;
  uint8_t kind = tokInteger;
  if (*p == '.') {
    p = SkipDigits(e, p + 1);
    if (p - start == 1) {  // a point without digits: no exponent is looked for
      e.Token.ReferNumber(start, 1);
      e.TokenKind = tokNone;
      return p;
    }
    kind = tokReal;
  }
  e.Token.ReferNumber(start, static_cast<size_t>(p - start));
  e.TokenKind = kind;
  p = SkipBlanks(e, p);
  return *p == 'E' || *p == 'e' ? ScanExponent(e, p) : p;
}

// A name start, then letters, digits, "_" and bytes 192 to 255, with only the
// ASCII capitals lower-cased.
[[gnu::noinline]] inline const char* ScanName(TZEMathParse& e, const char* p) {
  const char* start = p;
  bool capitals = false;
  do capitals |= ClassOf(e, p) == ccUpper;
  while (ClassOf(e, ++p) >= ccDigit);
  TTokenText& token = e.Token;
  // Copied, never referred to: function names are looked up by the packed
  // form of the token's own buffer.
  token.Assign(start, static_cast<size_t>(p - start));
  if (capitals) token.Translate(kAsciiLower);
  e.TokenKind = tokName;
  return p;
}

}  // namespace scan

// Scans from Scan (the address of Pos): leaves the token's text in Token and
// its kind in TokenKind and moves Scan past what it consumed. What it cannot
// use comes back as tokNone, with no failure; the one failure it can end the
// evaluation with is exhausted memory, when a token copied into the token's
// own buffer outgrows it (calc/token_text.h). Each case sets both Token and
// TokenKind, so that neither is written twice for a token.
// speed (step 4): each field set once.
[[gnu::always_inline]] inline void NextToken(TZEMathParse& e) {
  const char* p = scan::SkipBlanks(e, e.Scan);
  switch (scan::ClassOf(e, p)) {
    case scan::ccEnd:  // stays on the end mark, so every later call ends here too
      e.Token.clear();
      e.TokenKind = tokEnd;
      break;
    case scan::ccPunct:
      e.Token.ReferOne(p++);
      e.TokenKind = tokPunct;
      break;
    case scan::ccOperator: p = scan::ScanOperator(e, p); break;
    case scan::ccPoint:
    case scan::ccDigit: p = scan::ScanNumber(e, p); break;
    case scan::ccUpper:
    case scan::ccLetter: p = scan::ScanName(e, p); break;
    default:  // unlisted: tokNone, and the scan stays on the character
      e.Token.clear();
      e.TokenKind = tokNone;
      break;
  }
  e.Scan = p;
}

// NextToken where a number is expected: the same token, with the number
// scanned without the jump by class when it is one.
// speed (step 18): the number scanned directly.
[[gnu::always_inline]] inline void NextNumberToken(TZEMathParse& e) {
  const char* p = scan::SkipBlanks(e, e.Scan);
  if (scan::ClassOf(e, p) == scan::ccDigit)
    e.Scan = scan::ScanNumber(e, p);
  else
    NextToken(e);
}

}  // namespace zemath
