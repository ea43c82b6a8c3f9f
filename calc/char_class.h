// The classes of the bytes an expression text is cut into tokens by, and the
// end mark that ends every text.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zemath {

// Ends every expression text; the tokenizer never reads past it.
inline constexpr char kEndMark = '\x01';

namespace scan {

// Character classes. A table lookup per byte keeps every loop of the scanner
// to one load and one comparison, where the rules themselves would need chains
// of range tests (names alone take four ranges).
enum : uint8_t {
  ccOther,     // unlisted: ends every loop, scanned as tokNone
  ccBlank,     // tab and space
  ccEnd,       // the end mark
  ccPunct,     // % ( ) , [ ]
  ccOperator,  // * + - / ^
  ccPoint,     // .
  ccDigit,     // 0 to 9; from here on, the classes that may continue a name
  ccUpper,     // A to Z: lower-cased in names; from here on, name starts
  ccLetter,    // a to z, _, and the bytes 192 to 255
};

constexpr std::array<uint8_t, 256> MakeClassTable() {
  std::array<uint8_t, 256> t{};
  t['\t'] = t[' '] = ccBlank;
  t[static_cast<unsigned char>(kEndMark)] = ccEnd;
  for (char c : std::string_view("%(),[]")) t[static_cast<unsigned char>(c)] = ccPunct;
  for (char c : std::string_view("*+-/^")) t[static_cast<unsigned char>(c)] = ccOperator;
  t['.'] = ccPoint;
  for (int c = '0'; c <= '9'; ++c) t[c] = ccDigit;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = ccUpper;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = ccLetter;
  t['_'] = ccLetter;
  for (int c = 192; c <= 255; ++c) t[c] = ccLetter;
  return t;
}

inline constexpr std::array<uint8_t, 256> kClass = MakeClassTable();

}  // namespace scan
}  // namespace zemath
