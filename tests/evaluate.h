// Evaluates one text on a bare element under a host control word, as the
// calculate handler would, and reports the 64-bit result or the error code.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "calc/element.h"
#include "calc/grammar.h"
#include "host_fpu.h"
#include "platform/exception.h"

namespace zemath::test {

struct Outcome {
  bool ok;
  uint64_t bits;  // the result's bit pattern when ok
  int code;       // the error code otherwise
};

inline Outcome EvaluateText(TZEMathParse& e, std::string_view text, uint16_t cw) {
  e.ExprText.assign(text);
  e.ExprText += kEndMark;
  HostControlWordScope host(cw);
  Outcome out{false, 0, -1};
  try {
    Evaluation ev;
    e.Running = &ev;
    double r = 0;
    EvaluateExpression(e, r);
    std::memcpy(&out.bits, &r, sizeof r);
    out.ok = true;
  } catch (const Exception& x) {
    out.code = x.Code();
  }
  e.Running = nullptr;
  return out;
}

inline Outcome EvaluateText(std::string_view text, uint16_t cw = 0x037F) {
  TZEMathParse e;
  e.Pos = -1;
  return EvaluateText(e, text, cw);
}

}  // namespace zemath::test
