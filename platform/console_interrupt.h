// Ctrl+C on the console while a build runs: the first one is only noted (the build is
// cancelled in an orderly way), a second one ends the process at once.
#pragma once

namespace ziv {

class ConsoleInterruptWatch {
 public:
  // Installs the handler; the previous handling comes back when the watch ends.
  ConsoleInterruptWatch();
  ~ConsoleInterruptWatch();
  ConsoleInterruptWatch(const ConsoleInterruptWatch&) = delete;
  ConsoleInterruptWatch& operator=(const ConsoleInterruptWatch&) = delete;

  // True once an interrupt arrived while the watch was active.
  [[nodiscard]] bool Requested() const;
};

}  // namespace ziv
