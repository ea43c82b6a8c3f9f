// The expression set that the benchmark times and the allocation test runs:
// each text in the library's language and, for each peer parser, in its
// syntax, with "a" and "b" where the library has "%1" and "%2"; and the
// failing requests, each with its successful twin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zemath::bench {

struct Expression {
  std::string name;      // the row's label
  std::string text;      // in the library's language
  std::string muparser;  // the same in muparser's syntax
  std::string exprtk;    // and in ExprTk's
};

// A sum of literals of about `bytes` characters (never more), cycling through
// integers and reals of a few lengths, so the literal conversion sees both
// kinds of token.
inline std::string LiteralSum(size_t bytes) {
  static const char* const kLiterals[] = {"1.5", "27", "0.125", "3.75", "400", "12.5", "6", "0.875"};
  std::string s = kLiterals[0];
  for (size_t i = 1;; ++i) {
    std::string next = std::string(" + ") + kLiterals[i % 8];
    if (s.size() + next.size() > bytes) break;
    s += next;
  }
  return s;
}

// ((...((c12 * x + c11) * x + c10) ...) * x + c0): twelve multiply-add steps.
inline std::string Horner(const std::string& x) {
  static const char* const kCoefficients[] = {"1.5",    "- 2", "+ 3.25", "- 4",    "+ 0.5", "- 6",   "+ 7",
                                              "- 8.75", "+ 9", "- 10",   "+ 11.5", "- 12",  "+ 0.25"};
  std::string s = kCoefficients[0];
  for (int i = 1; i <= 12; ++i) s = "(" + s + ")*" + x + " " + kCoefficients[i];
  return s;
}

// The request value that every row evaluates with ("a" for the peer); the
// second argument reads 0 ("b" = 0), as an unconnected "%2" does.
inline constexpr double kRequestValue = 1.75;
inline constexpr int kRequestInteger = 3;

inline std::vector<Expression> ExpressionSet() {
  return {
      {"%1 + %2", "%1 + %2", "a + b", "a + b"},
      {"2*%1 + 3", "2*%1 + 3", "2*a + 3", "2*a + 3"},
      {"sin^2 + cos^2", "sin(%1)^2 + cos(%1)^2", "sin(a)^2 + cos(a)^2", "sin(a)^2 + cos(a)^2"},
      {"Horner, 12 steps", Horner("%1"), Horner("a"), Horner("a")},
      // The rounding to a step: muparser has rint, ExprTk round (no tie here).
      {"max/abs/sqrt/round", "max(abs(%1 - 3), sqrt(%1), round(%1 * 2.5, 0.5))",
       "max(abs(a - 3), sqrt(a), rint(a * 2.5 / 0.5) * 0.5)", "max(abs(a - 3), sqrt(a), round(a * 2.5 / 0.5) * 0.5)"},
      {"1 KiB sum", LiteralSum(1024), LiteralSum(1024), LiteralSum(1024)},
      {"30 KiB sum", LiteralSum(30 * 1024), LiteralSum(30 * 1024), LiteralSum(30 * 1024)},
  };
}

// A failing request beside its successful twin of the same shape, both under
// the same host control word; errorKind is what the failure fires at event
// point 1. A numeric fault is one the host word unmasks: it costs a
// speculating run and an exact one up to the fault.
struct FailureRow {
  std::string failing;
  std::string twin;
  uint16_t cw;
  int errorKind;
  bool numericFault;
};

inline std::vector<FailureRow> FailureSet() {
  return {
      // clang-format off
      {"1 +", "1 + 1", 0x037F, 0, false},
      {"2*(%1 + 3", "2*(%1 + 3)", 0x037F, 0, false},
      {"7 div 0.4", "7 div 1.4", 0x037F, 1, false},
      {"%1(2)", "%1*(2)", 0x037F, 1, false},
      {"%1[2]", "%1*(2)", 0x037F, 1, false},
      {"1 +", "1 + 1", 0x1332, 0, false},
      {"ln(0)", "ln(2)", 0x1332, 1, true},
      {"sqrt(-1) + 1", "sqrt(2) + 1", 0x1332, 1, true},
      {"1e400", "1e300", 0x1332, 1, true},
      {"2 + 1e19 div 3", "2 + 1e18 div 3", 0x1332, 1, true},
      // clang-format on
  };
}

// The instruction counters' rows beyond the set: the least request, and a
// long sum of the shortest literal.
inline std::vector<std::pair<std::string, std::string>> CounterRows() {
  std::string ones = "1";
  for (int i = 1; i < 1000; ++i) ones += "+1";
  return {{"«1»", "1"}, {"«1+1+…+1»", ones}};
}

// A sum of at least this many literals is also counted per term.
inline constexpr size_t kLongSum = 100;

// The number of terms of a sum of plain literals, or 0 for any other text.
inline size_t LiteralTerms(const std::string& text) {
  size_t terms = 1;
  for (char c : text) {
    if (c == '+')
      ++terms;
    else if (c != ' ' && c != '.' && (c < '0' || c > '9'))
      return 0;
  }
  return terms;
}

}  // namespace zemath::bench
