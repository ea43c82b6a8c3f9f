// The element's Pos, Token and TokenKind, which an evaluation writes from its
// scan state only where they are kept, against a scan of the same text by the
// token rules themselves, written out here without the tokenizer: after a
// failed evaluation they are those of the token at which the note says it
// stopped, and after a completed one those of the end. Generated texts, under
// a word that masks everything and under one that unmasks most flags, so
// that failures are raised by the grammar, by the token scan and by the FPU
// operations, and texts long enough to speculate are replayed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "calc/element.h"
#include "evaluate.h"
#include "text_generator.h"

namespace zemath {
namespace {

// A token as the rules make it: kind, text, the 1-based start, and the
// 1-based position of the next character to scan after it.
struct RuleToken {
  uint8_t kind;
  std::string text;
  int start;
  int next;
};

bool Blank(char c) { return c == ' ' || c == '\t'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }
bool NameStart(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || u >= 192;
}
bool Sign(char c) { return c == '+' || c == '-'; }

// The tokens of text, up to its end token or its first empty tokNone.
std::vector<RuleToken> RuleTokens(std::string_view text) {
  std::string s(text);
  s += kEndMark;
  std::vector<RuleToken> out;
  size_t i = 0;
  for (;;) {
    while (Blank(s[i])) ++i;
    RuleToken t{tokNone, "", static_cast<int>(i + 1), 0};
    char c = s[i];
    if (c == kEndMark) {
      t.kind = tokEnd;
    } else if (std::string_view("%(),[]").find(c) != std::string_view::npos) {
      t = {tokPunct, std::string(1, c), t.start, 0};
      ++i;
    } else if (std::string_view("*+-/^").find(c) != std::string_view::npos) {
      ++i;
      while (Blank(s[i])) ++i;
      if (!Sign(s[i])) t = {tokOperator, std::string(1, c), t.start, 0};
    } else if (Digit(c) || c == '.') {
      t.kind = tokInteger;
      while (Digit(s[i])) t.text += s[i++];
      if (s[i] == '.') {
        t.text += s[i++];
        while (Digit(s[i])) t.text += s[i++];
        t.kind = t.text == "." ? tokNone : tokReal;
      }
      if (t.text != ".") {
        while (Blank(s[i])) ++i;
        if (s[i] == 'E' || s[i] == 'e') {
          t.text += s[i++];
          while (Blank(s[i])) ++i;
          if (Sign(s[i])) {
            t.text += s[i++];
            while (Blank(s[i])) ++i;
          }
          t.kind = Digit(s[i]) ? tokReal : tokNone;
          while (Digit(s[i])) t.text += s[i++];
        }
      }
    } else if (NameStart(c)) {
      t.kind = tokName;
      do t.text += c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
      while (NameStart(c = s[++i]) || Digit(c));
    }
    t.next = static_cast<int>(i + 1);
    out.push_back(t);
    if (t.kind == tokEnd) return out;
    if (t.kind == tokNone && t.text.empty()) return out;  // every evaluation stops here
  }
}

void ExpectFieldsKept(TZEMathParse& e, const std::string& text, const test::Outcome& o) {
  if (o.ok) {
    EXPECT_EQ(e.Pos, -1);
    EXPECT_EQ(e.TokenKind, tokEnd);
    EXPECT_EQ(std::string_view(e.Token), "");
    return;
  }
  int stop = e.LastFailure.Position;
  for (const RuleToken& t : RuleTokens(text)) {
    if (t.start < stop) continue;
    ASSERT_EQ(t.start, stop) << "no token starts where the evaluation stopped";
    EXPECT_EQ(e.TokenKind, t.kind);
    EXPECT_EQ(std::string_view(e.Token), t.text);
    EXPECT_EQ(e.Pos, t.next - 1);  // one less: not completed
    return;
  }
  ADD_FAILURE() << "the evaluation stopped past the end, at " << stop;
}

TEST(ScanState, ElementFieldsAreTheTokenWhereTheEvaluationStopped) {
  test::TextGenerator gen(0x5CA7);
  for (int i = 0; i < 3000; ++i) {
    std::string text = gen.Text();
    for (uint16_t cw : {uint16_t{0x037F}, uint16_t{0x1332}}) {
      SCOPED_TRACE("\"" + text + "\" under " + test::Word(cw));
      test::TextElement t;
      test::Outcome o = t.Evaluate(text, cw);
      ExpectFieldsKept(t.e, text, o);
    }
  }
}

// The rule scan itself, on the rows whose fields are listed by hand.
TEST(ScanState, RuleScanOfListedTexts) {
  struct Row {
    std::string text;
    std::vector<RuleToken> tokens;
  };
  const Row rows[] = {
      {"2 E + 3*x", {{tokReal, "2E+3", 1, 8}, {tokOperator, "*", 8, 9}, {tokName, "x", 9, 10}, {tokEnd, "", 10, 10}}},
      {"2*-3", {{tokInteger, "2", 1, 2}, {tokNone, "", 2, 3}}},
      {"1e+", {{tokNone, "1e+", 1, 4}, {tokEnd, "", 4, 4}}},
      {"1 #", {{tokInteger, "1", 1, 3}, {tokNone, "", 3, 3}}},
  };
  for (const Row& row : rows) {
    std::vector<RuleToken> got = RuleTokens(row.text);
    ASSERT_EQ(got.size(), row.tokens.size()) << row.text;
    for (size_t k = 0; k < got.size(); ++k) {
      EXPECT_EQ(got[k].kind, row.tokens[k].kind) << row.text << " token " << k;
      EXPECT_EQ(got[k].text, row.tokens[k].text) << row.text << " token " << k;
      EXPECT_EQ(got[k].start, row.tokens[k].start) << row.text << " token " << k;
      EXPECT_EQ(got[k].next, row.tokens[k].next) << row.text << " token " << k;
    }
  }
}

}  // namespace
}  // namespace zemath
