// The hand-over from the build thread to the main thread.
#include "pipeline/main_thread_calls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ziv {
namespace {

using namespace std::chrono_literals;

// The worker blocks in Run until the main loop serves the call, and ServeUntil runs pending calls
// until its 10 ms deadline. The calls must run on the main thread, in the order 0 to 49, each
// finished before Run returns.
TEST(MainThreadCallsTest, WorkerCallsRunOnTheServingThreadInOrderAndBlockTheWorker) {
  MainThreadCalls calls;
  calls.BindToCurrentThread();
  const std::thread::id mainId = std::this_thread::get_id();
  std::vector<int> ranOn;  // main thread only
  std::atomic<bool> workerDone{false};
  bool allOnMain = true;

  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) {
      calls.Run([&, i] {
        // allOnMain is written by both threads but never at the same time, because the worker
        // waits inside Run while the call runs.
        allOnMain = allOnMain && std::this_thread::get_id() == mainId;
        ranOn.push_back(i);
      });
      // Run returned, so the call has run: its effect is visible here.
      if (static_cast<int>(ranOn.size()) != i + 1) allOnMain = false;
    }
    workerDone.store(true);
  });
  while (!workerDone.load()) calls.ServeUntil(std::chrono::steady_clock::now() + 10ms);
  worker.join();

  EXPECT_TRUE(allOnMain);
  ASSERT_EQ(ranOn.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(ranOn[i], i);
}

// The exception thrown by the call on the main thread comes back out of Run in the worker with its
// message intact.
TEST(MainThreadCallsTest, AnErrorOfTheCallIsRaisedInTheWorker) {
  MainThreadCalls calls;
  calls.BindToCurrentThread();
  std::string caught;
  std::atomic<bool> workerDone{false};
  std::thread worker([&] {
    try {
      calls.Run([] { throw std::runtime_error("disk full"); });
    } catch (const std::exception& error) {
      caught = error.what();
    }
    workerDone.store(true);
  });
  while (!workerDone.load()) calls.ServeUntil(std::chrono::steady_clock::now() + 10ms);
  worker.join();
  EXPECT_EQ(caught, "disk full");
}

// On the bound thread, Run runs the call itself without any serving loop, and exceptions propagate
// straight to the caller.
TEST(MainThreadCallsTest, OnTheBoundThreadACallRunsAtOnce) {
  MainThreadCalls calls;
  calls.BindToCurrentThread();
  int value = 0;
  calls.Run([&] { value = 7; });
  EXPECT_EQ(value, 7);
  EXPECT_THROW(calls.Run([] { throw std::logic_error("x"); }), std::logic_error);
}

// ServeUntil returns how many calls it ran. Since every increment happens inside a served call,
// the sum of returns must equal ran.
TEST(MainThreadCallsTest, ServingReturnsAtTheDeadlineEvenUnderASteadyStreamOfCalls) {
  MainThreadCalls calls;
  calls.BindToCurrentThread();
  std::atomic<bool> stop{false};
  std::atomic<bool> workerDone{false};
  std::atomic<int> ran{0};
  std::thread worker([&] {
    while (!stop.load()) calls.Run([&] { ran.fetch_add(1); });
    workerDone.store(true);
  });
  int served = 0;
  while (ran.load() == 0) served += calls.ServeUntil(std::chrono::steady_clock::now() + 5ms);
  // The stream is flowing; without the deadline check between calls this would never return.
  served += calls.ServeUntil(std::chrono::steady_clock::now() + 50ms);
  EXPECT_EQ(served, ran.load());
  // Serving continues after stop, so the worker's pending Run can return and the worker can see
  // the flag.
  stop.store(true);
  while (!workerDone.load()) calls.ServeUntil(std::chrono::steady_clock::now() + 5ms);
  worker.join();
}

}  // namespace
}  // namespace ziv
