// Hands work from the build thread to the main thread: the caller blocks until the main
// thread has run the call, so everything the monitor owns is only ever touched there.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ziv {

class MainThreadCalls {
 public:
  using Clock = std::chrono::steady_clock;

  // Makes the calling thread the one that runs hand-overs. Calls made on that thread
  // run at once, so single-threaded code (and tests) can use the same operations.
  void BindToCurrentThread();

  // Runs the call on the bound thread and returns after it ran there. An exception
  // raised by the call is raised again here, on the calling thread.
  void Run(std::function<void()> call);

  // Main thread: runs hand-overs as they arrive until the deadline has passed.
  // Returns how many ran.
  int ServeUntil(Clock::time_point deadline);

 private:
  struct Pending {
    std::function<void()> call;
    std::exception_ptr error;
    bool done = false;
  };

  bool OnBoundThread() const;
  // Runs the front entry; the lock is held on entry and on return.
  void RunFront(std::unique_lock<std::mutex>& lock);

  std::atomic<std::thread::id> boundThread_{};
  std::mutex mutex_;
  std::condition_variable arrived_;    // a hand-over is waiting for the main thread
  std::condition_variable completed_;  // a hand-over has run
  std::deque<Pending*> queue_;
};

}  // namespace ziv
