// Fixtures for the script walk tests: a temporary folder, small files, a project built
// in memory, a build reporter that can cancel, and a tiny PE image with a version.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "msidb/build_reporter.h"
#include "project/project_data.h"
#include "temp_folder.h"

namespace ziv::walktest {

using ziv::testing::TempFolder;

using ziv::testing::WriteFile;

using ziv::testing::ReadFile;

// A script kept in memory as the loader would leave it after the compile pass.
class ProjectBuilder {
 public:
  static constexpr std::size_t kMostFields = 15;

  ProjectBuilder& Add(const std::string& command, const std::vector<std::string>& fields,
                      bool commented = false) {
    const std::string key = "KEY" + std::to_string(project_.scriptCommands.Count());
    project_.scriptCommands.Add(command);
    project_.scriptKeys.Add(key);
    project_.scriptStates.Add(commented ? "C" : "");
    project_.scriptMedia.Add("stale");
    params_.Add(key);
    for (const std::string& field : fields) params_.Add(field);
    return *this;
  }
  // A command line with every field the longest command has, as the authoring tool
  // writes them: fields not given are empty.
  ProjectBuilder& Command(const std::string& command, std::vector<std::string> fields) {
    if (fields.size() < kMostFields) fields.resize(kMostFields);
    return Add(command, fields);
  }
  ProjectBuilder& Commented(const std::string& command, const std::vector<std::string>& fields) {
    return Add(command, fields, true);
  }
  // An Install Files line: pattern, recursion field, destination; flags all FALSE.
  ProjectBuilder& InstallFiles(const std::string& pattern, const std::string& recursion,
                               const std::string& destination,
                               std::vector<std::string> flags = {}) {
    std::vector<std::string> fields{pattern, recursion, destination};
    flags.resize(9, "FALSE");
    fields.insert(fields.end(), flags.begin(), flags.end());
    return Add("Install Files", fields);
  }
  ProjectBuilder& WebMediaBlock(const std::string& name, bool keepOut = false) {
    return Add("Web Media Block", {name, "", keepOut ? "TRUE" : "FALSE"});
  }
  ProjectBuilder& ComponentState(const std::string& name) {
    return Add("Get Component State", {name});
  }

  ProjectData Build() const {
    ProjectData project = project_;
    project.compiledParams = {params_};
    project.scriptParams = params_;
    return project;
  }

 private:
  ProjectData project_;
  TextList params_;
};

// Records the log; can answer "cancelled" from a given post on, or raise the abort flag.
class RecordingReporter : public BuildReporter {
 public:
  bool PostLine(const std::string& line) override {
    lines.push_back(line);
    if (onPost) onPost(line);
    if (cancelAtPost > 0 && static_cast<int>(lines.size()) >= cancelAtPost) return false;
    return true;
  }
  [[nodiscard]] bool AbortRequested() const override {
    if (abortAfterChecks >= 0 && ++checks > abortAfterChecks) return true;
    return abort;
  }

  std::vector<std::string> lines;
  std::function<void(const std::string&)> onPost;
  int cancelAtPost = 0;  // 0: never
  bool abort = false;
  int abortAfterChecks = -1;  // answers true once asked more often than this
  mutable int checks = 0;
};

// A minimal 32-bit PE image whose only content is a version resource with the given
// file version and, when given, one translation with that language.
inline std::vector<std::uint8_t> PeWithVersion(
    std::uint16_t major, std::uint16_t minor, std::uint16_t build, std::uint16_t revision,
    std::optional<std::uint16_t> language = std::nullopt) {
  std::vector<std::uint8_t> image(0x400, 0);
  const auto put16 = [&](std::size_t at, std::uint16_t v) {
    image[at] = static_cast<std::uint8_t>(v);
    image[at + 1] = static_cast<std::uint8_t>(v >> 8);
  };
  const auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) image[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  image[0] = 'M';
  image[1] = 'Z';
  put32(0x3C, 0x40);
  image[0x40] = 'P';
  image[0x41] = 'E';
  const std::size_t fileHeader = 0x44;
  put16(fileHeader + 0, 0x014C);
  put16(fileHeader + 2, 1);
  put16(fileHeader + 16, 0xE0);
  put16(fileHeader + 18, 0x0102);
  const std::size_t optional = fileHeader + 20;
  put16(optional + 0, 0x10B);
  put32(optional + 28, 0x400000);
  put32(optional + 32, 0x1000);
  put32(optional + 36, 0x200);
  put16(optional + 48, 4);
  put32(optional + 56, 0x2000);
  put32(optional + 60, 0x200);
  put16(optional + 68, 2);
  put32(optional + 92, 16);
  const std::uint32_t versionOffset = 0x58;
  // The fixed information ends at 92; VarFileInfo (32 bytes of header) holds Translation
  // (32 bytes of header and one language and code page pair).
  const std::uint32_t versionSize = language ? 92 + 32 + 36 : 92;
  put32(optional + 96 + 2 * 8, 0x1000);
  put32(optional + 96 + 2 * 8 + 4, versionOffset + versionSize);
  const std::size_t section = optional + 0xE0;
  const char name[] = ".rsrc";
  for (int i = 0; i < 5; ++i) image[section + i] = static_cast<std::uint8_t>(name[i]);
  put32(section + 8, versionOffset + versionSize);
  put32(section + 12, 0x1000);
  put32(section + 16, 0x200);
  put32(section + 20, 0x200);
  put32(section + 36, 0x40000040);

  const std::size_t rsrc = 0x200;
  const auto directory = [&](std::size_t at, std::uint32_t id, std::uint32_t target) {
    put16(at + 14, 1);
    put32(at + 16, id);
    put32(at + 20, target);
  };
  directory(rsrc + 0x00, 16, 0x80000000u | 0x18);
  directory(rsrc + 0x18, 1, 0x80000000u | 0x30);
  directory(rsrc + 0x30, 1033, 0x48);
  put32(rsrc + 0x48, 0x1000 + versionOffset);
  put32(rsrc + 0x4C, versionSize);

  const std::size_t version = rsrc + versionOffset;
  put16(version + 0, versionSize);
  put16(version + 2, 52);
  const char key[] = "VS_VERSION_INFO";
  for (std::size_t i = 0; i < sizeof(key); ++i)
    put16(version + 6 + 2 * i, static_cast<std::uint16_t>(key[i]));
  const std::size_t fixed = version + 40;
  put32(fixed + 0, 0xFEEF04BDu);
  put32(fixed + 4, 0x00010000u);
  put32(fixed + 8, (static_cast<std::uint32_t>(major) << 16) | minor);
  put32(fixed + 12, (static_cast<std::uint32_t>(build) << 16) | revision);
  put32(fixed + 16, (static_cast<std::uint32_t>(major) << 16) | minor);
  put32(fixed + 20, (static_cast<std::uint32_t>(build) << 16) | revision);
  put32(fixed + 24, 0x3F);
  put32(fixed + 32, 0x40004);
  put32(fixed + 36, 1);
  if (language) {
    const auto node = [&](std::size_t at, std::uint16_t length, std::uint16_t valueLength,
                          std::uint16_t type, const char* nodeKey) {
      put16(at + 0, length);
      put16(at + 2, valueLength);
      put16(at + 4, type);
      for (std::size_t i = 0; nodeKey[i] != '\0'; ++i)
        put16(at + 6 + 2 * i, static_cast<std::uint16_t>(nodeKey[i]));
    };
    node(version + 92, 68, 0, 1, "VarFileInfo");
    node(version + 124, 36, 4, 0, "Translation");
    put16(version + 156, *language);
    put16(version + 158, 1252);
  }
  return image;
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace ziv::walktest
