/*
 * Answers where the running executable lives, pins the process to one processor and finds a
 * temporary folder; each falls back quietly instead of failing.
 */
#include "platform/process_info.h"

#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"

namespace ziv {

std::string ProgramFolder() {
  std::error_code ec;
  // Resolving the link gives the real executable path, so a program started through a symbolic
  // link reports the folder of its target.
  const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return CurrentFolder();
  return WithTrailingSeparator(exe.parent_path().string());
}

void RestrictToFirstProcessor() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &allowed)) {
      cpu_set_t first;
      CPU_ZERO(&first);
      CPU_SET(cpu, &first);
      sched_setaffinity(0, sizeof first, &first);  // best effort, like the original call
      return;
    }
  }
}

std::string TempFolder() {
  const char* env = std::getenv("TMPDIR");
  std::string folder = (env != nullptr && *env != '\0') ? env : "/tmp";
  ForceDirectories(folder);
  return WithTrailingSeparator(folder);
}

}  // namespace ziv
