// NextToken: each text is scanned from its start, and every call's kind,
// token text and Pos, as the scan state gives them to the element's fields,
// are compared with the row.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "calc/element.h"
#include "calc/tokenizer.h"
#include "platform/number_text.h"

namespace zemath {
namespace {

struct Tok {
  uint8_t kind;
  std::string text;
  int pos;  // Pos after the call
};

struct ScanRow {
  std::string text;  // the end mark is appended
  std::vector<Tok> tokens;
};

std::vector<Tok> Scan(std::string_view text, size_t calls) {
  TZEMathParse e;
  e.ExprText.assign(text);
  e.ExprText += kEndMark;
  StartScan(e);
  std::vector<Tok> out;
  for (size_t i = 0; i < calls; ++i) {
    TTok t = NextToken(e);
    EXPECT_EQ(t, e.Scan.Current);
    WriteBackScan(e);
    out.push_back({e.TokenKind, e.Token, e.Pos});
  }
  return out;
}

void PrintTo(const Tok& t, std::ostream* os) {
  *os << "{kind " << int(t.kind) << ", \"" << t.text << "\", pos " << t.pos << "}";
}
bool operator==(const Tok& a, const Tok& b) { return a.kind == b.kind && a.text == b.text && a.pos == b.pos; }

const ScanRow kScanRows[] = {
    // Empty, blanks and the end mark: tokEnd, and Pos stays on the mark.
    {"", {{tokEnd, "", 1}, {tokEnd, "", 1}}},
    {"   ", {{tokEnd, "", 4}, {tokEnd, "", 4}}},
    {"\t \t5", {{tokInteger, "5", 5}, {tokEnd, "", 5}}},
    {std::string("1\x01+2", 4), {{tokInteger, "1", 2}, {tokEnd, "", 2}, {tokEnd, "", 2}}},

    // Punctuation and operators; an operator ends after the blanks behind it.
    // clang-format off
    {"%([,])", {{tokPunct, "%", 2}, {tokPunct, "(", 3}, {tokPunct, "[", 4},
                {tokPunct, ",", 5}, {tokPunct, "]", 6}, {tokPunct, ")", 7}}},
    // clang-format on
    {"*/^", {{tokOperator, "*", 2}, {tokOperator, "/", 3}, {tokOperator, "^", 4}}},
    {"12 + 3", {{tokInteger, "12", 4}, {tokOperator, "+", 6}, {tokInteger, "3", 7}}},
    {"-5", {{tokOperator, "-", 2}, {tokInteger, "5", 3}}},
    {"( 1", {{tokPunct, "(", 2}, {tokInteger, "1", 4}}},

    // An operator followed by a sign: empty tokNone, left on the sign.
    {"2*-3", {{tokInteger, "2", 2}, {tokNone, "", 3}, {tokOperator, "-", 4}}},
    {"2 ^ \t+3", {{tokInteger, "2", 3}, {tokNone, "", 6}}},
    {"--3", {{tokNone, "", 2}, {tokOperator, "-", 3}}},
    {"-+3", {{tokNone, "", 2}}},

    // Numbers: blanks before the exponent, after the letter and after its
    // sign are left out; Pos ends after trailing blanks only without exponent.
    {"007", {{tokInteger, "007", 4}}},
    {"2.", {{tokReal, "2.", 3}}},
    {".5", {{tokReal, ".5", 3}}},
    {"3.25  x", {{tokReal, "3.25", 7}, {tokName, "x", 8}}},
    {"5.e3", {{tokReal, "5.e3", 5}}},
    {"1.5e3", {{tokReal, "1.5e3", 6}}},
    {"2 e3", {{tokReal, "2e3", 5}}},
    {"2E 3", {{tokReal, "2E3", 5}}},
    {"2 E + 3 ", {{tokReal, "2E+3", 8}, {tokEnd, "", 9}}},
    {"1e-07+", {{tokReal, "1e-07", 6}, {tokOperator, "+", 7}}},
    {"1.5e -2", {{tokReal, "1.5e-2", 8}}},  // each place a blank may stand, alone
    {"1.5e- 2", {{tokReal, "1.5e-2", 8}}},
    {"1.5 e-2", {{tokReal, "1.5e-2", 8}}},
    {"1.5e 2", {{tokReal, "1.5e2", 7}}},
    {"1.2.3", {{tokReal, "1.2", 4}, {tokReal, ".3", 6}}},
    {"5div2", {{tokInteger, "5", 2}, {tokName, "div2", 6}}},

    // Malformed numbers: tokNone with what was taken.
    {".", {{tokNone, ".", 2}, {tokEnd, "", 2}}},
    {". 5", {{tokNone, ".", 2}, {tokInteger, "5", 4}}},
    {".e3", {{tokNone, ".", 2}, {tokName, "e3", 4}}},
    {"2E", {{tokNone, "2E", 3}}},
    {"1e+", {{tokNone, "1e+", 4}}},
    {"1e--3", {{tokNone, "1e-", 4}}},
    {"3 e x", {{tokNone, "3e", 5}, {tokName, "x", 6}}},
    {"4e+ +1", {{tokNone, "4e+", 5}}},
    {"4e +x", {{tokNone, "4e+", 5}, {tokName, "x", 6}}},
    {"4 e+x", {{tokNone, "4e+", 5}, {tokName, "x", 6}}},

    // Names: ASCII capitals lower-cased, bytes 192 to 255 kept as they are.
    {"PI", {{tokName, "pi", 3}}},
    {"Sin(", {{tokName, "sin", 4}, {tokPunct, "(", 5}}},
    {"_Ab9_ 1", {{tokName, "_ab9_", 6}, {tokInteger, "1", 8}}},
    {"\xC0\xDE\xFFZ\xC9", {{tokName, "\xC0\xDE\xFFz\xC9", 6}}},
    {"x\xBFy", {{tokName, "x", 2}, {tokNone, "", 2}}},
    {"a`b", {{tokName, "a", 2}, {tokNone, "", 2}}},

    // Unlisted characters: empty tokNone, and Pos does not move past them.
    {"\r", {{tokNone, "", 1}, {tokNone, "", 1}}},
    {" \n", {{tokNone, "", 2}, {tokNone, "", 2}}},
    {"1 =", {{tokInteger, "1", 3}, {tokNone, "", 3}}},
    {"#", {{tokNone, "", 1}}},
    {"\\", {{tokNone, "", 1}}},
    // clang-format off
    {std::string("\0" "1", 2), {{tokNone, "", 1}, {tokNone, "", 1}}},
    // clang-format on
};

TEST(NextToken, ScansRows) {
  for (const ScanRow& row : kScanRows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(Scan(row.text, row.tokens.size()), row.tokens);
  }
}

// Each byte on its own, checked against the listing of the character kinds
// rather than against the scanner's own table.
TEST(NextToken, ClassifiesEveryByte) {
  auto in = [](int c, std::string_view set) { return set.find(char(c)) != std::string_view::npos; };
  for (int c = 0; c < 256; ++c) {
    SCOPED_TRACE(c);
    std::string text(1, char(c));
    Tok t = Scan(text, 1)[0];
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 192;
    if (c == 1 || c == 9 || c == 32) {
      EXPECT_EQ(t, (Tok{tokEnd, "", c == 1 ? 1 : 2}));
    } else if (in(c, "%(),[]")) {
      EXPECT_EQ(t, (Tok{tokPunct, text, 2}));
    } else if (in(c, "*+-/^")) {
      EXPECT_EQ(t, (Tok{tokOperator, text, 2}));
    } else if (c >= '0' && c <= '9') {
      EXPECT_EQ(t, (Tok{tokInteger, text, 2}));
    } else if (c == '.') {
      EXPECT_EQ(t, (Tok{tokNone, ".", 2}));
    } else if (letter) {
      std::string lower(1, char(c >= 'A' && c <= 'Z' ? c + 32 : c));
      EXPECT_EQ(t, (Tok{tokName, lower, 2}));
    } else {
      EXPECT_EQ(t, (Tok{tokNone, "", 1}));
    }
  }
}

// Names may go on with any name character or digit after the first.
TEST(NextToken, NameContinuesWithEveryNameByte) {
  for (int c = 0; c < 256; ++c) {
    bool continues = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 192;
    std::string text = std::string("q") + char(c);
    SCOPED_TRACE(c);
    EXPECT_EQ(Scan(text, 1)[0].pos, continues ? 3 : 2);
  }
}

// The value an integer token carries, built while its digits are scanned,
// is TextToInt of its text, the wrap modulo 2^32 included; generated digit
// strings of every length up to 30, with leading zeros, in the places a
// number takes after other tokens.
TEST(NextToken, IntegerValueIsTextToIntOfItsDigits) {
  std::mt19937 random(20261225);
  const char* const kBefore[] = {"", "% ", "(", "1+", "2 *  "};
  for (int i = 0; i < 4000; ++i) {
    std::string digits(1 + random() % 30, '0');
    for (char& c : digits) c = static_cast<char>('0' + random() % 10);
    if (i % 7 == 0) digits = "000" + digits;
    std::string before = kBefore[i % 5];
    TZEMathParse e;
    e.ExprText = before + digits + (i % 2 ? " )" : "");
    e.ExprText += kEndMark;
    StartScan(e);
    e.Scan.Cursor += before.size();
    SCOPED_TRACE(e.ExprText);
    ASSERT_EQ(NextToken(e), tokInteger);
    EXPECT_EQ(std::string_view(e.Token), digits);
    EXPECT_EQ(static_cast<int32_t>(e.Scan.Value), TextToInt(digits));
  }
}

// The longest text that fits Pos scans to its end mark.
TEST(NextToken, ReachesTheEndOfTheLongestText) {
  TZEMathParse e;
  e.ExprText.assign(kMaxExprLength - 1, ' ');
  e.ExprText += '7';
  e.ExprText += kEndMark;
  StartScan(e);
  NextToken(e);
  WriteBackScan(e);
  EXPECT_EQ(e.TokenKind, tokInteger);
  EXPECT_EQ(e.Pos, int(kMaxExprLength) + 1);
  NextToken(e);
  WriteBackScan(e);
  EXPECT_EQ(e.TokenKind, tokEnd);
  EXPECT_EQ(e.Pos, int(kMaxExprLength) + 1);
}

}  // namespace
}  // namespace zemath
