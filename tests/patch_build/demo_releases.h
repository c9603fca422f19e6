// Two releases of the demo product built with ziveredu: release 1 as a plain folder and
// as a single file, release 2 (two files changed, one added, version 1.0.1) as a patch
// against one of them, its registry value "Version" changed to match.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "program_folder.h"
#include "run_program.h"
#include "temp_folder.h"

namespace ziv::testing {

struct DemoReleases {
  TempFolder root;
  std::string v1 = root / "v1/";
  std::string v2 = root / "v2/";
  std::string buildLog;

  static std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  static ChildResult Build(const std::string& folder, const std::string& type) {
    return RunProgram({std::string(ZIV_PROGRAM_DIR) + "/ziveredu", "demo.mpr", "/b=" + type},
                      {.workingFolder = folder, .environment = {}});
  }

  // Builds release 1 both ways; false (with the reason in buildLog) when a build fails.
  bool BuildReleaseOne() {
    namespace fs = std::filesystem;
    fs::copy(std::string(ZIV_SOURCE_DIR) + "/examples/demo", v1, fs::copy_options::recursive);
    for (const char* type : {"0", "1"}) {
      const ChildResult r = Build(v1, type);
      if (r.exitCode != 0) {
        buildLog = r.output + r.errors;
        return false;
      }
    }
    return true;
  }

  // Release 2 names basePackage (relative to v1) as its base package and is built as a patch.
  ChildResult BuildPatch(const std::string& basePackage) {
    namespace fs = std::filesystem;
    fs::copy(std::string(ZIV_SOURCE_DIR) + "/examples/demo", v2, fs::copy_options::recursive);
    std::ofstream(v2 + "files/readme.txt", std::ios::app) << "Release 2 notes.\r\n";
    std::ofstream(v2 + "files/config/settings.ini", std::ios::app) << "[Release2]\r\n";
    std::ofstream(v2 + "files/added.txt") << "Added in release 2.\r\n";
    std::string project = ReadBytes(v2 + "demo.mpr");
    std::erase(project, '\r');  // the loader takes LF line ends as well
    // The base package goes into the list after the merge modules, which follows the
    // compiler variables line.
    const std::string variables = "DEMOROOT=,\"VENDOR=Demo Corp\"\n";
    std::size_t at = project.find(variables);
    if (at != std::string::npos) at = project.find("\n$\n", at + variables.size() - 1);
    EXPECT_NE(at, std::string::npos) << "the demo project changed its layout";
    std::string edited = project;
    if (at != std::string::npos) edited.insert(at + 3, v1 + basePackage + "\n");
    const std::size_t version = edited.find("\n1.0.0\n");
    if (version != std::string::npos) edited.replace(version, 7, "\n1.0.1\n");
    std::ofstream(v2 + "demo.mpr", std::ios::binary | std::ios::trunc) << edited;
    // The registry value "Version" follows the product version.
    std::string script = ReadBytes(v2 + "demo.vel");
    std::erase(script, '\r');
    const std::string value = "\nVersion\n1.0.0\n";
    const std::size_t written = script.find(value);
    EXPECT_NE(written, std::string::npos) << "the demo script no longer writes its version";
    if (written != std::string::npos) script.replace(written, value.size(), "\nVersion\n1.0.1\n");
    std::ofstream(v2 + "demo.vel", std::ios::binary | std::ios::trunc) << script;
    return Build(v2, "3");
  }
};

}  // namespace ziv::testing
