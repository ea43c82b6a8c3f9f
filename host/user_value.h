// The user value of an initialisation as a host uses it: the address of the
// host's own object, handed to DllInit or _ze_DllInit as 32 bits and back to
// each host procedure (addresses are 32 bits on every target of the library).
#pragma once

#include <cstdint>
#include <cstring>

namespace zemath::host {

inline uint32_t UserValueOf(const void* p) {
  static_assert(sizeof p == sizeof(uint32_t));
  uint32_t v;
  std::memcpy(&v, &p, sizeof v);
  return v;
}

template <typename T>
T* FromUserValue(uint32_t v) {
  T* p;
  std::memcpy(&p, &v, sizeof p);
  return p;
}

}  // namespace zemath::host
