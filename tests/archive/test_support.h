// Helpers for the archive tests: scratch folders, files, environment overrides and the
// 7-Zip program itself as the outside judge of what our code wrote.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/child_process.h"
#include "run_program.h"
#include "temp_folder.h"

namespace ziv::testing {

inline std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator() & 0xff);
  return bytes;
}

inline std::string TextBytes(std::size_t size, unsigned seed) {
  static const char* const kWords[] = {"install ", "files ",   "registry ",  "shortcut ",
                                       "\r\n",     "feature ", "component ", "0123 "};
  std::mt19937 generator(seed);
  std::string text;
  while (text.size() < size) text += kWords[generator() % 8];
  text.resize(size);
  return text;
}

// Every regular file below folder: relative path -> content.
inline std::map<std::string, std::string> FilesBelow(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[std::filesystem::relative(entry.path(), folder).string()] = ReadFile(entry.path());
    }
  }
  return files;
}

inline ChildResult RunSevenZipProgram(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "7zz");
  return RunProgram(std::move(arguments), {{}, {"LC_ALL=C.UTF-8"}});
}

// The technical listing of 7zz, one property map per item (archive properties left out).
inline std::vector<std::map<std::string, std::string>> TechnicalListing(
    const std::string& archive, const std::string& password = "") {
  std::vector<std::string> arguments = {"l", "-slt", "-t7z"};
  if (!password.empty()) arguments.push_back("-p" + password);
  arguments.push_back(archive);
  const ChildResult result = RunSevenZipProgram(arguments);
  std::vector<std::map<std::string, std::string>> items;
  std::istringstream lines(result.output);
  std::string line;
  bool inItems = false;
  while (std::getline(lines, line)) {
    if (line == "----------") {
      inItems = true;
      continue;
    }
    if (!inItems) continue;
    const std::size_t eq = line.find(" = ");
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq);
    if (key == "Path") items.emplace_back();
    if (!items.empty()) items.back()[key] = line.substr(eq + 3);
  }
  return items;
}

// The archive-level properties of the 7zz listing ("Solid", "Method", ...).
inline std::map<std::string, std::string> ArchiveProperties(const std::string& archive) {
  const ChildResult result = RunSevenZipProgram({"l", "-slt", "-t7z", archive});
  std::map<std::string, std::string> properties;
  std::istringstream lines(result.output);
  std::string line;
  bool inArchive = false;
  while (std::getline(lines, line)) {
    if (line == "--") inArchive = true;
    if (line == "----------") break;
    const std::size_t eq = line.find(" = ");
    if (inArchive && eq != std::string::npos) properties[line.substr(0, eq)] = line.substr(eq + 3);
  }
  return properties;
}

// A 7z archive's header is compressed (or encrypted) when the byte the start header points
// at is "encoded header" (0x17) instead of "header" (0x01).
inline std::optional<bool> HeaderIsEncoded(const std::string& archive) {
  const std::string bytes = ReadFile(archive);
  if (bytes.size() < 32) return std::nullopt;
  uint64_t offset = 0;
  for (int i = 7; i >= 0; --i) offset = (offset << 8) | static_cast<unsigned char>(bytes[12 + i]);
  if (32 + offset >= bytes.size()) return std::nullopt;
  const auto kind = static_cast<unsigned char>(bytes[32 + offset]);
  if (kind == 0x17) return true;
  if (kind == 0x01) return false;
  return std::nullopt;
}

// Processes whose parent is this process and whose name is 7zz.
inline std::vector<pid_t> SevenZipChildren() {
  std::vector<pid_t> children;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return children;
  while (dirent* entry = ::readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t open = text.find('(');
    const std::size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    const std::string name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid() && name == "7zz") children.push_back(pid);
  }
  ::closedir(proc);
  return children;
}

// The command lines (arguments joined by NUL) of every process this user can read.
// Processes come and go while /proc is read: readdir copes with that, and a process
// that ended in between simply reads as an empty command line.
inline std::vector<std::string> AllCommandLines() {
  std::vector<std::string> lines;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return lines;
  while (dirent* entry = ::readdir(proc)) {
    if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0]))) continue;
    lines.push_back(ReadFile("/proc/" + std::string(entry->d_name) + "/cmdline"));
  }
  ::closedir(proc);
  return lines;
}

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    ::setenv(name_.c_str(), value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (previous_) {
      ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
      ::unsetenv(name_.c_str());
    }
  }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

// Points the registry at a file that does not exist, so that no test reads or writes
// the registry of the user running the tests.
inline void IsolateRegistry() {
  ::setenv("ZIVEREDU_REGISTRY", "/nonexistent-ziv-tests/registry.reg", 1);
}

}  // namespace ziv::testing
