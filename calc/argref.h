// Argument references: "%0" (the last result), the plain "%n" read once per
// evaluation through the argument's data link, and the indexed forms "%n(i)",
// "%n[i]" and "%n[i, j]". The rule and its plain form are expanded where a
// primary is read; the forms that call out of the element (a connected link,
// the indexed forms) are calls into calc/argref.cpp. What the links and the
// accessor entries run is host code: it runs under the caller's own control
// word.
//
// A failure may jump through this file's frames: see the jump rule in
// platform/failure.h.
#pragma once

#include <cstddef>

#include "calc/element.h"
#include "calc/parsing.h"
#include "core/data_ops.h"
#include "core/link.h"
#include "platform/real_bits.h"

namespace zemath {

// The plain form's read through a connected link, into result.
void ReadConnected(TZEMathParse& e, size_t k, double& result);
// The forms "%n(i)", "%n[i]" and "%n[i, j]" of argument k, entered on the
// "(" or "[" t; gives the first token after the reference.
TTok ParseIndexedForm(TZEMathParse& e, size_t k, TTok t, double& result);

// The index of %0.
inline constexpr uint32_t kLastResultIndex = 0xFFFFFFFF;

// plain -> "%" n, with the token after n already current. Read at most once
// per evaluation; an unconnected link takes the request's value, once, and
// a missing value reads as 0. No host code has run since the reference was
// read, so the link is as it was then.
[[gnu::always_inline]] inline void ReadPlain(TZEMathParse& e, size_t k, double& result) {
  if (e.ArgCached[k]) {
    CopyReal(result, e.ArgCache[k]);
    return;
  }
  if (IsConnected(e.ArgLinks[k])) {
    ReadConnected(e, k, result);
  } else {
    // What FetchDataOr makes of an unconnected link (a copy of InData, and
    // InData consumed), without making the copy: the value is read where it
    // lies, and no host code runs, so the control word need not change.
    uint8_t kind = e.InData.Kind;
    e.InData.Kind = dkNone;
    DataToReal(Fpu(e), kind, e.InData, result);
  }
  CopyReal(e.ArgCache[k], result);
  e.ArgCached[k] = 1;
}

// argref -> "%" integer [ "(" sum ")" | "[" sum [ "," sum ] "]" ]
// Entered on the "%"; writes the referenced value and gives the first token
// after the reference.
// speed (step 25; 23 instructions a plain reference on i386, 20 on x86-64):
// expanded where a primary is read, as the literals are.
[[gnu::always_inline]] inline TTok ParseArgRef(TZEMathParse& e, double& result) {
  if (NextNumberToken(e) != tokInteger) FailExpected(e, "argument number expected after '%'");
  // The argument's index: n - 1 for the n of the digits (TextToInt, which
  // wraps modulo 2^32), so that %0 wraps to the largest.
  uint32_t k = e.Scan.Value - 1;
  if (k >= e.Running->Arguments) {
    if (k != kLastResultIndex) FailSyntax(e, "no such argument");
    CopyReal(result, e.LastResult);
    return NextToken(e);
  }
  TTok t = NextToken(e);
  // speed (step 18; 4 instructions a plain reference on i386, 2 on x86-64):
  // the plain form reads the link where it lies.
  if (t == TokenOf('[') || t == TokenOf('(')) return ParseIndexedForm(e, k, t, result);
  ReadPlain(e, k, result);
  return t;
}

}  // namespace zemath
