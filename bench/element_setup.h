// An expression element with the settings the project applies, in its order,
// for the programs that call its Calculate directly; they need the library's
// internal headers, which the host road (zemath.h only) must not see.
#pragma once

#include <string>

#include "calc/element.h"
#include "core/data.h"
#include "core/link.h"
#include "platform/real_bits.h"

namespace zemath::bench {

// The project's settings, the text, and the two outputs.
inline void SetUpAsProject(TZEMathParse& e, const std::string& text, const TEventLink& result,
                           const TEventLink& error) {
  InstallDispatcher();
  e.SetArgCount(2);
  e.SetExprText(text);
  e.RealResult = true;
  double zero;
  SetRealBits(zero, 0);
  e.SetDefaultValue(zero);
  e.SetAngleMode(0);
  e.ResultLink = result;
  e.AuxLink = error;
}

// A request with the real x.
inline TData RealRequest(const double& x) {
  TData request;
  request.Kind = dkReal;
  CopyReal(request.RealValue, x);
  return request;
}

}  // namespace zemath::bench
