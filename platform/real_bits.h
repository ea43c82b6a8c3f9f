// Stored reals moved as bit patterns: copying or negating a 64-bit real never
// loads it into the FPU, so a signalling NaN or a denormal passes untouched
// and raises nothing.
#pragma once

#include <cstdint>
#include <cstring>

namespace zemath {

inline uint64_t RealBits(const double& d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

inline double RealFromBits(uint64_t b) {
  double d;
  std::memcpy(&d, &b, sizeof d);
  return d;
}

inline void CopyReal(double& dst, const double& src) { std::memcpy(&dst, &src, sizeof dst); }

// Flips the sign bit: 0 becomes -0, a NaN keeps its payload.
inline void NegateReal(double& d) {
  uint64_t b = RealBits(d) ^ 0x8000000000000000ull;
  std::memcpy(&d, &b, sizeof d);
}

}  // namespace zemath
