#include "platform/console_interrupt.h"

#include <csignal>

namespace ziv {

namespace {

volatile std::sig_atomic_t interrupted = 0;
struct sigaction previousAction {};

void OnInterrupt(int /*signalNumber*/) { interrupted = 1; }

}  // namespace

ConsoleInterruptWatch::ConsoleInterruptWatch() {
  interrupted = 0;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // The handler runs once and the default action is back for the next Ctrl+C, so a
  // second one ends the process without the handler doing anything but set a flag.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &action, &previousAction);
}

ConsoleInterruptWatch::~ConsoleInterruptWatch() { sigaction(SIGINT, &previousAction, nullptr); }

bool ConsoleInterruptWatch::Requested() const { return interrupted != 0; }

}  // namespace ziv
