// A gate that threads wait at until it opens, so that they all start (and
// make their projects) together. A mutex and a condition variable, which
// valgrind's race detectors understand; Open notifies under the mutex, as
// helgrind asks.
#pragma once

#include <condition_variable>
#include <mutex>

namespace zemath::test {

class StartGate {
 public:
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    open_.wait(lock, [this] { return isOpen_; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    isOpen_ = true;
    open_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  bool isOpen_ = false;
};

}  // namespace zemath::test
