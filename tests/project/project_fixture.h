// Test fixtures for projects: a temporary folder, and builders that write project and
// script files in the authoring tool's layout.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace ziv::testing {

inline void WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  for (const auto& line : lines) out << line << "\r\n";
}

struct FixtureLine {
  std::string command;
  std::vector<std::string> fields;
  bool commented = false;
  std::string key;  // empty: generated from the builder's prefix and the line number
};

// The five lists of a script or include file.
class ScriptBuilder {
 public:
  explicit ScriptBuilder(std::string keyPrefix = "K") : keyPrefix_(std::move(keyPrefix)) {}

  ScriptBuilder& Add(FixtureLine line) {
    if (line.key.empty()) line.key = keyPrefix_ + std::to_string(lines_.size());
    lines_.push_back(std::move(line));
    return *this;
  }
  ScriptBuilder& Add(const std::string& command, std::vector<std::string> fields = {}) {
    return Add(FixtureLine{command, std::move(fields), false, ""});
  }
  ScriptBuilder& Include(const std::string& name, bool commented = false) {
    return Add(FixtureLine{"Include Script", {name}, commented, ""});
  }

  [[nodiscard]] std::vector<std::string> Lines() const {
    std::vector<std::string> out;
    for (const auto& l : lines_) out.push_back(l.command);
    out.push_back("$");
    for (const auto& l : lines_) out.push_back(l.key);
    out.push_back("$");
    for (const auto& l : lines_) {
      out.push_back(l.key);
      out.insert(out.end(), l.fields.begin(), l.fields.end());
    }
    out.push_back("$");
    for (const auto& l : lines_) out.push_back(l.commented ? "C" : "A");
    out.push_back("$");
    for (std::size_t i = 0; i < lines_.size(); ++i) out.push_back("");
    out.push_back("$");
    return out;
  }
  void Write(const std::string& path) const { WriteLines(path, Lines()); }

 private:
  std::string keyPrefix_;
  std::vector<FixtureLine> lines_;
};

// A project file's lines, grouped so a test can stop after any group.
struct ProjectFileBuilder {
  std::string scriptPath = "demo.vel";
  std::vector<std::string> dialogFiles;
  std::vector<std::string> supportFiles;
  std::vector<std::string> mainBlock{
      "1",         // build type
      "3",         // compression level
      "TRUE",      // use default build folder
      "/builds/",  // custom build folder
      "Maker",     // manufacturer
      "Product",   // product name
      "{11111111-2222-3333-4444-555555555555}",
      "value B",
      "1.2.3",    // product version
      "English",  // language
      "Title",
      "Subject",
      "Author",
      "Comments",
      "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}",  // revision code
      "rt1",
      "rt2",
      "rt3",
      "rt4",
      "rt5",
      "FALSE",  // debug build
      "",       // output base name
      "-1",     // reserved flag
  };
  std::vector<std::string> signing{"TRUE", "cert.spc", "key.pvk", "http://ts", "http://info"};
  std::vector<std::string> variables{"A=1"};
  std::vector<std::string> mergeModules{"mm.msm", "$"};
  std::vector<std::string> patchReferences{"base.msi", "$"};
  std::vector<std::string> patchSettings{"Patch", "Fixes", "Hotfix", "TRUE", "TRUE",
                                         "TRUE",  "FALSE", "FALSE",  "TRUE"};
  std::vector<std::string> runtimeFlag{"true"};
  std::vector<std::string> encryption{"TRUE", "secret"};
  std::vector<std::string> includeScripts{"$"};

  // Number of optional groups written (0 to 8), in file order.
  [[nodiscard]] std::vector<std::string> Lines(int optionalGroups = 8) const {
    std::vector<std::string> out{scriptPath};
    const auto list = [&](const std::vector<std::string>& items) {
      out.insert(out.end(), items.begin(), items.end());
      out.push_back("$");
    };
    list(dialogFiles);
    list(supportFiles);
    list({"ignored"});
    list({});
    out.insert(out.end(), mainBlock.begin(), mainBlock.end());
    const std::vector<const std::vector<std::string>*> groups{
        &signing,       &variables,   &mergeModules, &patchReferences,
        &patchSettings, &runtimeFlag, &encryption,   &includeScripts};
    for (int g = 0; g < optionalGroups; ++g)
      out.insert(out.end(), groups[g]->begin(), groups[g]->end());
    return out;
  }
};

}  // namespace ziv::testing
