#include "platform/console_interrupt.h"

#include <atomic>
#include <csignal>

namespace ziv {

namespace {

// Lock-free, so the handler may store into it; an atomic because the signal may be
// taken on any thread while the main thread reads it.
std::atomic<int> interrupted{0};
static_assert(std::atomic<int>::is_always_lock_free);
struct sigaction previousAction {};

void OnInterrupt(int /*signalNumber*/) { interrupted.store(1, std::memory_order_relaxed); }

}  // namespace

ConsoleInterruptWatch::ConsoleInterruptWatch() {
  interrupted.store(0, std::memory_order_relaxed);
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // The handler runs once and the default action is back for the next Ctrl+C, so a
  // second one ends the process without the handler doing anything but set a flag.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &action, &previousAction);
}

ConsoleInterruptWatch::~ConsoleInterruptWatch() { sigaction(SIGINT, &previousAction, nullptr); }

bool ConsoleInterruptWatch::Requested() const {
  return interrupted.load(std::memory_order_relaxed) != 0;
}

}  // namespace ziv
