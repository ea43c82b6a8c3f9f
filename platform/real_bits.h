// Stored reals moved as bit patterns: copying or negating a 64-bit real never
// loads it into the FPU, so a signalling NaN or a denormal passes untouched
// and raises nothing.
#pragma once

#include <cstdint>
#include <cstring>

namespace zemath {

// The empty asm statements pin the pattern to integer registers. Without them
// GCC may turn an 8-byte memcpy between doubles into fldl/fstpl (it did for a
// double passed by value), which quiets a signalling NaN and flags a denormal.
inline uint64_t RealBits(const double& d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  asm("" : "+r"(b));
  return b;
}

inline void SetRealBits(double& d, uint64_t b) {
  asm("" : "+r"(b));
  std::memcpy(&d, &b, sizeof d);
}

// A double returned by value travels in st(0) on i386; prefer SetRealBits
// where the destination is known.
inline double RealFromBits(uint64_t b) {
  double d;
  SetRealBits(d, b);
  return d;
}

inline void CopyReal(double& dst, const double& src) { SetRealBits(dst, RealBits(src)); }

// Flips the sign bit: 0 becomes -0, a NaN keeps its payload.
inline void NegateReal(double& d) { SetRealBits(d, RealBits(d) ^ 0x8000000000000000ull); }

}  // namespace zemath
