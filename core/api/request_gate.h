#pragma once
// The gate behaviour requests pass on their way into the core: once the core's stop has begun it
// is closed, and a request either was written before the stop (and is answered by it) or is
// refused; none slips in behind the stop where nobody would answer it.
#include <mutex>
#include <shared_mutex>

namespace lw {

class SLWRequestGate {
 public:
  // Held while a request is written; false (nothing held) once the gate is closed.
  class Pass {
   public:
    explicit Pass(SLWRequestGate* gate) : hold_(gate->mutex_) {
      if (gate->closed_) hold_.unlock();
    }
    explicit operator bool() const { return hold_.owns_lock(); }
    void Leave() {
      if (hold_.owns_lock()) hold_.unlock();
    }

   private:
    std::shared_lock<std::shared_mutex> hold_;
  };

  // Waits for the requests being written, then refuses every later one until Open.
  void Close() {
    std::unique_lock<std::shared_mutex> hold(mutex_);
    closed_ = true;
  }
  void Open() {
    std::unique_lock<std::shared_mutex> hold(mutex_);
    closed_ = false;
  }

 private:
  std::shared_mutex mutex_;
  bool closed_ = false;
};

}  // namespace lw
