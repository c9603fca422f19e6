// The payload the self-extracting stub's tests pack: a small setup folder with the
// kinds of entries a build archives (text, incompressible data, x86 code for the
// branch filters, an empty file, an empty folder, a read-only file, a non-ASCII name),
// packed by the archive library exactly as the build packs it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_operations.h"
#include "archive/compression_switches.h"
#include "temp_folder.h"

namespace ziv::testing {

struct PayloadFile {
  std::string name;  // '/' between folders
  std::string bytes;
  bool readOnly = false;
};

// The file time every payload file gets: 2021-03-04 05:06:07.25 UTC.
constexpr int64_t kPayloadUnixSeconds = 1614834367;
constexpr int64_t kPayloadNanoseconds = 250000000;
// The same instant as a Windows file time (100 ns steps since 1601).
constexpr uint64_t kPayloadFileTime = static_cast<uint64_t>(kPayloadUnixSeconds) * 10000000u +
                                      116444736000000000u + kPayloadNanoseconds / 100;
constexpr const char* kPayloadEmptyFolder = "empty folder";

inline std::string RandomPayload(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Machine code with many near calls and jumps: the test program's own image.
inline std::string CodePayload(std::size_t size) {
  std::string code = ReadFile("/proc/self/exe");
  if (code.size() > size) code.resize(size);
  return code;
}

inline std::vector<PayloadFile> PayloadFiles() {
  std::string text;
  for (int i = 0; text.size() < 70000; ++i)
    text += "line " + std::to_string(i % 997) + " of the setup notes\r\n";
  return {
      {"readme.txt", text},
      {"data/random.bin", RandomPayload(50000, 7)},
      {"data/program.exe", CodePayload(300000)},
      {"data/empty.dat", ""},
      {"data/deep/er/n\xC3\xBCmbers \xE2\x82\xAC.txt", "caf\xC3\xA9\r\n"},
      {"locked.ini", "[setup]\r\nlocked=1\r\n", true},
  };
}

// Writes the payload below folder (which must exist), with the fixed file time.
inline void WritePayload(const std::string& folder) {
  for (const PayloadFile& file : PayloadFiles()) {
    const std::string path = folder + file.name;
    WriteFile(path, file.bytes);
    const timespec times[2] = {{kPayloadUnixSeconds, kPayloadNanoseconds},
                               {kPayloadUnixSeconds, kPayloadNanoseconds}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    if (file.readOnly)
      std::filesystem::permissions(
          path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  }
  std::filesystem::create_directories(folder + kPayloadEmptyFolder);
}

// Packs folder (with its trailing '/') the way single-file packaging does: one folder
// mask, the level's switches, the password.
inline ArchiveResult PackPayload(const std::string& folder, const std::string& archive,
                                 const std::string& level, const std::string& password) {
  // The archive library looks for its codec folder in the registry; keep tests off the real one.
  ::setenv("ZIVEREDU_REGISTRY", "/nonexistent-ziv-tests/registry.reg", 1);
  const std::vector<std::string> masks = {folder.substr(0, folder.size() - 1) + "\\*.*"};
  return ArchiveCreate(archive, password, CompressionSwitches(level), nullptr, masks, {});
}

}  // namespace ziv::testing
