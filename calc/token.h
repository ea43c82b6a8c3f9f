// A token's kind, and the one word that names a token for the grammar: the
// character of a punctuation or operator token, the kind of any other. The grammar
// levels hand that word to each other and test it, so that a test of the
// current token is one comparison of a value the compiler keeps in a
// register, never a load from the element.
#pragma once

#include <cstdint>

#include "calc/char_class.h"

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

// A punctuation or operator token is its character; any other token is its
// kind. The two never meet: every kind is below 8, every such character
// above 32.
using TTok = uint32_t;

// The token of a punctuation or operator character.
inline constexpr TTok TokenOf(char c) { return static_cast<unsigned char>(c); }
// Whether t is a punctuation or operator token, a character.
inline constexpr bool IsCharToken(TTok t) { return t > tokEnd; }
inline constexpr uint8_t KindOf(TTok t) {
  if (!IsCharToken(t)) return static_cast<uint8_t>(t);
  return scan::kClass[t & 0xFF] == scan::ccOperator ? tokOperator : tokPunct;
}

}  // namespace zemath
