// A value that several threads read and write whole: every get and set takes the value's own lock.
#pragma once

#include <mutex>
#include <utility>

namespace zo::model {

template <typename T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  T get() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard<std::mutex> guard(mutex_);
    value_ = std::move(value);
  }
  // Swaps in `value` and returns what was there.
  T exchange(T value) {
    std::lock_guard<std::mutex> guard(mutex_);
    std::swap(value_, value);
    return value;
  }

 private:
  mutable std::mutex mutex_;  // guards value_
  T value_{};
};

}  // namespace zo::model
