// TStaticLock, the lock of a variable of static storage (the dispatcher's):
// ready without construction, it allocates nothing and cannot fail, so a
// call that takes it fails only for its own reasons. On Windows it is a slim
// reader/writer lock: the mutex of the threads library that the DLL carries
// allocates its state at the first lock (which fails as std::system_error
// when memory is exhausted, not as std::bad_alloc) and leaves that block
// behind at every unload. Elsewhere it is std::mutex, a plain word there,
// which the race detectors know.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <mutex>
#endif

namespace zemath {

class TStaticLock {
 public:
  constexpr TStaticLock() = default;
  TStaticLock(const TStaticLock&) = delete;
  TStaticLock& operator=(const TStaticLock&) = delete;

#ifdef _WIN32
  void lock() { AcquireSRWLockExclusive(&lock_); }
  void unlock() { ReleaseSRWLockExclusive(&lock_); }

 private:
  SRWLOCK lock_ = SRWLOCK_INIT;
#else
  void lock() { lock_.lock(); }
  void unlock() { lock_.unlock(); }

 private:
  std::mutex lock_;
#endif
};

}  // namespace zemath
