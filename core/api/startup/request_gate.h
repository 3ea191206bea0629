#pragma once
// The gate behaviour requests pass on their way into the core: once the core's stop has begun it
// is closed, and a request either was written before the stop (and is answered by it) or is
// refused; none slips in behind the stop where nobody would answer it. Closing refuses every
// request that comes after it at once, however many are on their way, and then waits only for
// those already inside.
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace lw {

class SLWRequestGate {
 public:
  // Inside the gate while a request is written; false (not inside) once the gate is closed.
  class Pass {
   public:
    explicit Pass(SLWRequestGate* gate) : gate_(gate) {
      std::lock_guard<std::mutex> hold(gate->mutex_);
      if (gate->closed_) {
        gate_ = nullptr;
      } else {
        ++gate->inside_;
      }
    }
    ~Pass() { Leave(); }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
    explicit operator bool() const { return gate_ != nullptr; }
    void Leave() {
      if (gate_ == nullptr) return;
      {
        std::lock_guard<std::mutex> hold(gate_->mutex_);
        if (--gate_->inside_ == 0) gate_->empty_.notify_all();
      }
      gate_ = nullptr;
    }

   private:
    SLWRequestGate* gate_;
  };

  // Refuses every later request until Open, then waits for the requests being written.
  void Close() {
    std::unique_lock<std::mutex> hold(mutex_);
    closed_ = true;
    empty_.wait(hold, [this] { return inside_ == 0; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(mutex_);
    closed_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable empty_;
  int64_t inside_ = 0;
  bool closed_ = false;
};

}  // namespace lw
