// A wine prefix shared by the tests of one suite (creating one takes many seconds), and
// what those tests need to run Windows programs in it and read the setup stand-in's
// marker file afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "temp_folder.h"

namespace ziv::testing {

inline bool InPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty() && std::filesystem::exists(folder + "/" + program)) return true;
  }
  return false;
}

// Z: is wine's view of the root folder.
inline std::string WindowsPath(const std::string& path) {
  std::string windows = "Z:" + path;
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}

// What the setup stand-in wrote about the run that started it.
struct Marker {
  std::string folder;     // the setup's current folder, as Windows sees it
  std::string arguments;  // its command line after its own name
  std::string facts;      // "<attributes> <file time>" of the file it was asked about
  std::string bytes;      // that file's bytes
};

inline Marker ReadMarker(const std::string& path) {
  std::istringstream in(ReadFile(path));
  Marker marker;
  std::getline(in, marker.folder);
  std::getline(in, marker.arguments);
  std::getline(in, marker.facts);
  marker.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return marker;
}

// The self-extracting stub of the kit and the setup stand-in, built for Windows.
inline std::string KitSfxStub() { return std::string(ZIV_PROGRAM_DIR) + "/dependent.exe"; }
inline bool WineKitBuilt() {
  return std::filesystem::exists(KitSfxStub()) && std::filesystem::exists(ZIV_SETUP_PROBE);
}

class WineSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!InPath("wine") || !WineKitBuilt()) return;
    prefix_ = new TempFolder();
    const ChildResult boot = RunProgram({"wine", "wineboot", "-i"}, {"", Environment()});
    ready_ = boot.exitCode == 0;
    if (!ready_) bootOutput_ = boot.output + boot.errors;
  }

  static void TearDownTestSuite() {
    if (prefix_ == nullptr) return;
    RunProgram({"wineserver", "-k"}, {"", Environment()});
    delete prefix_;
    prefix_ = nullptr;
    ready_ = false;
  }

  void SetUp() override {
    if (!InPath("wine")) GTEST_SKIP() << "wine is not installed";
    if (!WineKitBuilt()) GTEST_SKIP() << "kit not built";
    ASSERT_TRUE(ready_) << "wineboot failed: " << bootOutput_;
  }

  static std::vector<std::string> Environment() {
    return {"WINEPREFIX=" + prefix_->Path(), "WINEDEBUG=-all",
            "WINEDLLOVERRIDES=mscoree,mshtml=", "DISPLAY="};
  }

  // Runs a Windows program from the test's scratch folder.
  ChildResult Run(const std::string& exe, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"wine", exe});
    return RunProgram(std::move(arguments), {scratch_.Path(), Environment()});
  }

  // The self-extracting stub's private folders live in the user's temporary folder;
  // none may stay.
  static std::vector<std::string> LeftInTemp() {
    namespace fs = std::filesystem;
    std::vector<std::string> left;
    for (const auto& user : fs::directory_iterator(prefix_->Path() + "drive_c/users")) {
      for (const char* temp : {"Temp", "AppData/Local/Temp"}) {
        const fs::path folder = user.path() / temp;
        if (!fs::is_directory(folder)) continue;
        for (const auto& entry : fs::directory_iterator(folder)) {
          if (entry.path().filename().string().starts_with("sfx")) left.push_back(entry.path());
        }
      }
    }
    return left;
  }

  // A "C:\..." folder of the prefix as a path on this machine.
  static std::string HostPath(const std::string& windows) {
    std::string path = prefix_->Path() + "drive_c" + windows.substr(2);
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    return path;
  }

  TempFolder scratch_;
  static inline TempFolder* prefix_ = nullptr;
  static inline bool ready_ = false;
  static inline std::string bootOutput_;
};

}  // namespace ziv::testing
