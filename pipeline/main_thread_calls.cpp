#include "pipeline/main_thread_calls.h"

#include <utility>

namespace ziv {

void MainThreadCalls::BindToCurrentThread() {
  boundThread_.store(std::this_thread::get_id(), std::memory_order_release);
}

bool MainThreadCalls::OnBoundThread() const {
  return boundThread_.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void MainThreadCalls::Run(std::function<void()> call) {
  if (OnBoundThread()) {
    call();
    return;
  }
  Pending pending{std::move(call), nullptr, false};
  {
    std::unique_lock lock(mutex_);
    queue_.push_back(&pending);
    arrived_.notify_all();
    completed_.wait(lock, [&] { return pending.done; });
  }
  if (pending.error) std::rethrow_exception(pending.error);
}

void MainThreadCalls::RunFront(std::unique_lock<std::mutex>& lock) {
  Pending* pending = queue_.front();
  queue_.pop_front();
  // The caller is blocked until done is set, so the call and its captures stay valid;
  // it runs unlocked so that it may itself take a while or hand over nothing further.
  lock.unlock();
  try {
    pending->call();
  } catch (...) {
    pending->error = std::current_exception();
  }
  lock.lock();
  pending->done = true;
  completed_.notify_all();
}

int MainThreadCalls::ServeUntil(Clock::time_point deadline) {
  int served = 0;
  std::unique_lock lock(mutex_);
  while (true) {
    if (!queue_.empty()) {
      RunFront(lock);
      ++served;
      // A steady stream of hand-overs must not starve the poll timer.
      if (Clock::now() >= deadline) break;
      continue;
    }
    if (Clock::now() >= deadline) break;
    arrived_.wait_until(lock, deadline, [&] { return !queue_.empty(); });
    if (queue_.empty()) break;
  }
  return served;
}

}  // namespace ziv
