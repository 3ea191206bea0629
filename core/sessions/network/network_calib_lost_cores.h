#pragma once
// The network session's watch over the cores it waits for: a timer of its own that tells the
// session once a wait has lasted its pause, so that the session asks the waited cores whether
// they still answer (a core that ended, or whose connection broke, answers nothing by itself,
// and the network controller only learns of it from the next request it sends there).
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace LWRunTimeEnvironement {

class CLWAgent;

// One thread, started with the first arming and ended with the watch (or Stop): once armed it
// posts message to agent when ms passed without Disarm. Arming an armed watch keeps its time.
class CLWCoreWatch {
 public:
  CLWCoreWatch() = default;
  CLWCoreWatch(const CLWCoreWatch&) = delete;
  CLWCoreWatch& operator=(const CLWCoreWatch&) = delete;
  ~CLWCoreWatch() { Stop(); }

  void Arm(CLWAgent* agent, int32_t message, uint32_t ms);
  void Disarm();
  // The thread ended; nothing is posted after this returns (a later Arm starts it again).
  void Stop();
  bool IsArmed();

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
  bool stop_ = false;
  bool armed_ = false;
  std::chrono::steady_clock::time_point due_{};
  CLWAgent* agent_ = nullptr;
  int32_t message_ = 0;
};

}  // namespace LWRunTimeEnvironement
