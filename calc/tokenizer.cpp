// What the scan state gives the element's fields when they are read: where
// the current token begins, and Pos, Token and TokenKind themselves.
#include "calc/tokenizer.h"

namespace zemath {
namespace {

// Back from p over the blanks before it.
const char* BackOverBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') --p;
  return p;
}

}  // namespace

const char* CurrentTokenStart(const TZEMathParse& e) {
  const char* cursor = e.Scan.Cursor;
  TTok t = e.Scan.Current;
  if (t == TScanState::kNoToken) return cursor;
  switch (KindOf(t)) {
    case tokPunct: return cursor - 1;
    case tokOperator: return BackOverBlanks(cursor - 1);
    case tokEnd: return cursor;
    case tokNone:
      if (!e.Token.empty()) return e.Token.Start();  // a malformed number
      // The scan stays on an unlisted character, and an operator followed
      // by a sign leaves it on the sign, with only blanks back to the
      // operator.
      return scan::IsSign(*cursor) ? BackOverBlanks(cursor - 1) : cursor;
    default: return e.Token.Start();  // a number or a name
  }
}

void WriteBackScan(TZEMathParse& e) {
  TTok t = e.Scan.Current;
  if (t != TScanState::kNoToken) {
    e.TokenKind = KindOf(t);
    if (IsCharToken(t))
      e.Token.ReferOne(CurrentTokenStart(e));
    else if (KindOf(t) == tokEnd)
      e.Token.clear();
  }
  e.Pos = static_cast<int16_t>(e.Scan.Cursor - e.ExprText.data() + 1);
}

}  // namespace zemath
