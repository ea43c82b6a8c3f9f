// The user value of an initialisation as a host uses it: the address of the
// host's own object, handed to DllInit or _ze_DllInit and back to each host
// procedure (the user value is pointer-sized on every target).
#pragma once

#include <cstdint>
#include <cstring>

namespace zemath::host {

inline uintptr_t UserValueOf(const void* p) {
  static_assert(sizeof p == sizeof(uintptr_t));
  uintptr_t v;
  std::memcpy(&v, &p, sizeof v);
  return v;
}

template <typename T>
T* FromUserValue(uintptr_t v) {
  T* p;
  std::memcpy(&p, &v, sizeof p);
  return p;
}

}  // namespace zemath::host
