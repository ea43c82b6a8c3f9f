// The conversion of decimal texts to reals against its plain digit-by-digit
// form: TextToReal itself, and the grammar reading each real token of a text,
// under every precision and rounding setting, all masked and with faults
// unmasked, on literals that reach each shortcut of the library's conversion
// and on generated ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "armed_session.h"
#include "calc/element.h"
#include "calc/tokenizer.h"
#include "evaluate.h"
#include "host_fpu.h"
#include "plain_text_to_real.h"
#include "platform/exception.h"
#include "platform/number_text.h"
#include "platform/real_bits.h"
#include "text_generator.h"

namespace zemath {
namespace {

using test::Describe;
using test::Outcome;

// Each precision (24, 53, 64 bits) with each rounding mode (nearest, down,
// up, toward zero), under three sets of masks: all masked; invalid,
// zero-divide and overflow unmasked (0x1332 at 64 bits, to nearest); and
// underflow unmasked as well (0x1322).
std::vector<uint16_t> HostWords() {
  std::vector<uint16_t> words;
  for (uint16_t masks : {0x007F, 0x1032, 0x1022})
    for (uint16_t precision : {0x0000, 0x0200, 0x0300})
      for (uint16_t rounding : {0x0000, 0x0400, 0x0800, 0x0C00})
        words.push_back(static_cast<uint16_t>(masks | precision | rounding));
  return words;
}

std::string Word(uint16_t cw) {
  char buf[8];
  snprintf(buf, sizeof buf, "0x%04X", cw);
  return buf;
}

using Conversion = void (*)(const FpuSession&, std::string_view, double&);

// One conversion in a session of its own under the host word cw, in the
// given mode. A conversion on its own has no replay to fall back on, so the
// fastest mode is asked for only where it cannot speculate.
Outcome Convert(Conversion convert, std::string_view text, uint16_t cw,
                FpuModeRequest mode = FpuModeRequest::ExactOnly) {
  test::HostControlWordScope host(cw);
  double v;
  test::Armed a = test::RunArmed([&](FpuSession& fpu) { convert(fpu, text, v); }, mode);
  if (a.Failed()) return {false, 0, a.code};
  return {true, RealBits(v), -1};
}

// The real tokens the tokenizer makes of text, up to its end or the first
// token it cannot use; whole is set when the text is exactly one real token.
std::vector<std::string> RealTokens(std::string_view text, bool* whole = nullptr) {
  TZEMathParse e;
  e.ExprText.assign(text);
  e.ExprText += kEndMark;
  StartScan(e);
  std::vector<std::string> reals;
  size_t count = 0;
  bool allReal = true;
  TTok t;
  for (t = NextToken(e); t != tokEnd && t != tokNone; t = NextToken(e), ++count) {
    if (t == tokReal)
      reals.emplace_back(e.Token.data(), e.Token.size());
    else
      allReal = false;
  }
  if (whole) *whole = count == 1 && allReal && t == tokEnd;
  return reals;
}

// TextToReal of the text, as a text value is converted.
void ExpectConversionAsPlain(std::string_view text) {
  for (uint16_t cw : HostWords()) {
    Outcome want = Convert(test::PlainTextToReal, text, cw);
    // The bare digit steps where every exception is masked, the exact ones elsewhere.
    FpuModeRequest mode = (cw & 0x3F) == 0x3F ? FpuModeRequest::Fastest : FpuModeRequest::ExactOnly;
    EXPECT_EQ(Describe(Convert(TextToReal, text, cw, mode)), Describe(want))
        << "TextToReal(\"" << text << "\") under " << Word(cw);
  }
}

// The grammar's road: each real token evaluated as an expression, alone and
// negated, is the plain conversion of the token (and of it with a leading
// "-"); a text that is one real token (blanks in its exponent, say) is the
// conversion of the token the tokenizer made of it.
void ExpectLiteralRoadAsPlain(std::string_view text) {
  bool whole = false;
  std::vector<std::string> tokens = RealTokens(text, &whole);
  std::vector<std::pair<std::string, std::string>> roads;  // expression, token
  for (const std::string& t : tokens) roads.push_back({t, t});
  if (whole) roads.push_back({std::string(text), tokens[0]});
  for (const auto& [expr, token] : roads) {
    for (uint16_t cw : HostWords()) {
      EXPECT_EQ(Describe(test::EvaluateText(expr, cw)), Describe(Convert(test::PlainTextToReal, token, cw)))
          << "\"" << expr << "\" under " << Word(cw);
      EXPECT_EQ(Describe(test::EvaluateText("-" + expr, cw)), Describe(Convert(test::PlainTextToReal, "-" + token, cw)))
          << "\"-" << expr << "\" under " << Word(cw);
    }
  }
}

// Texts and the real tokens the tokenizer makes of them: only those reach
// the grammar's conversion, so only those are compared on that road.
struct LiteralRow {
  std::string text;
  std::vector<std::string> realTokens;
};

const LiteralRow kLiteralRows[] = {
    // A fraction right after an exact whole part, and zeros before the point.
    {"0.5", {"0.5"}},
    {"000.5", {"000.5"}},
    {"0.0", {"0.0"}},
    {"00.", {"00."}},
    {"0.3", {"0.3"}},
    {"3.14159", {"3.14159"}},
    // The whole part's exact shortcut ends after 1677715: past it, each digit
    // is a rounded step of its own (visible at 24-bit precision).
    {"1677715.9", {"1677715.9"}},
    {"1677716.9", {"1677716.9"}},
    {"1677715.", {"1677715."}},
    {"16777215.5", {"16777215.5"}},
    {"16777216.25", {"16777216.25"}},
    {"16777217.5", {"16777217.5"}},
    {"4294967296.0", {"4294967296.0"}},
    // A whole part past 2^63, and a fraction of 40 digits.
    {"9223372036854775808.5", {"9223372036854775808.5"}},
    {"123456789012345678901234567890.125", {"123456789012345678901234567890.125"}},
    {"0.1234567890123456789012345678901234567890", {"0.1234567890123456789012345678901234567890"}},
    {".9999999999999999999999999999999999999999", {".9999999999999999999999999999999999999999"}},
    // No digit on one side of the point.
    {"5.", {"5."}},
    {".5", {".5"}},
    // A second point ends TextToReal's scan, and the token: two tokens.
    {"1.2.3", {"1.2", ".3"}},
    {"1.5e3.5", {"1.5e3", ".5"}},
    // Exponents: signs, case, blanks (left out of the token), wrapping, range.
    {"1e-5", {"1e-5"}},
    {"2E+3", {"2E+3"}},
    {"5.e3", {"5.e3"}},
    {"1677715.0e1", {"1677715.0e1"}},
    {"1.5 E 3", {"1.5E3"}},
    {"2 e + 3", {"2e+3"}},
    {"1e4294967297", {"1e4294967297"}},
    {"1e-2147483648", {"1e-2147483648"}},
    {"1e308", {"1e308"}},
    {"1e309", {"1e309"}},
    {"1e400", {"1e400"}},
    {"1e-310", {"1e-310"}},
    {"4.9406564584124654e-324", {"4.9406564584124654e-324"}},
    {"1e-400", {"1e-400"}},
    // Not real tokens: an integer, a lone point, a bad exponent. TextToReal
    // still converts them as text values.
    {"0", {}},
    {"1677715", {}},
    {"18446744073709551617", {}},
    {".", {}},
    {"1e", {}},
    {"1e+", {}},
    // Text values: a leading "-" negates, any other character is skipped.
    {"", {}},
    {"-", {}},
    {"-0", {}},
    {"-0.5", {"0.5"}},
    {"+0.5", {"0.5"}},
    {"--1", {}},
    {"1-2", {}},
    {" 2.5 ", {"2.5"}},
    {"12x3.5", {".5"}},
    {"-0.0e-400", {"0.0e-400"}},
};

TEST(LiteralConversion, RowsAsPlain) {
  for (const LiteralRow& row : kLiteralRows) {
    SCOPED_TRACE("\"" + row.text + "\"");
    EXPECT_EQ(RealTokens(row.text), row.realTokens);
    ExpectConversionAsPlain(row.text);
    ExpectLiteralRoadAsPlain(row.text);
  }
}

// Literals of every written form, from the expression generator.
TEST(LiteralConversion, GeneratedLiteralsAsPlain) {
  test::TextGenerator gen(20261223);
  for (int i = 0; i < 400; ++i) {
    std::string literal = gen.Literal();
    ExpectConversionAsPlain(literal);
    ExpectLiteralRoadAsPlain(literal);
  }
}

// Text values of any shape: digits, points, exponent letters, signs and
// other characters in any order.
TEST(LiteralConversion, GeneratedTextValuesAsPlain) {
  static constexpr char kAlphabet[] = "0123456789012345678901234567890123456789....eE+-- x";
  test::TextGenerator gen(7);
  for (int i = 0; i < 400; ++i) {
    std::string text;
    for (uint32_t n = gen.Below(30); n > 0; --n) text += kAlphabet[gen.Below(sizeof kAlphabet - 1)];
    ExpectConversionAsPlain(text);
  }
}

}  // namespace
}  // namespace zemath
