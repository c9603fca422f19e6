// Single-file executables laid out as the build lays them out (the self-extracting
// stub, its configuration text, the setup archive) run under wine: the setup runs
// from a private folder with the arguments passed on, its exit code comes back, and
// the folder is gone afterwards; failures end with a non-zero code.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"
#include "sfx_payload.h"
#include "temp_folder.h"

namespace ziv {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

bool InPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (!folder.empty() && fs::exists(folder + "/" + program)) return true;
  }
  return false;
}

std::string Configuration(const std::string& runProgram) {
  return ";!@Install@!UTF-8!\r\nRunProgram=\"" + runProgram + "\"\r\n;!@InstallEnd@!\r\n";
}

// Z: is wine's view of the root folder.
std::string WindowsPath(const std::string& path) {
  std::string windows = "Z:" + path;
  for (char& c : windows) {
    if (c == '/') c = '\\';
  }
  return windows;
}

struct Marker {
  std::string folder;      // the setup's current folder, as Windows sees it
  std::string arguments;   // its command line after its own name
  std::string facts;       // "<attributes> <file time>" of the file it was asked about
  std::string bytes;       // that file's bytes
};

Marker ReadMarker(const std::string& path) {
  std::istringstream in(testing::ReadFile(path));
  Marker marker;
  std::getline(in, marker.folder);
  std::getline(in, marker.arguments);
  std::getline(in, marker.facts);
  marker.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return marker;
}

// One wine prefix for all cases of this program: creating one takes many seconds.
class SfxUnderWine : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!InPath("wine") || !fs::exists(Stub()) || !fs::exists(ZIV_SETUP_PROBE)) return;
    prefix_ = new TempFolder();
    const ChildResult boot = testing::RunProgram({"wine", "wineboot", "-i"}, {"", Environment()});
    ready_ = boot.exitCode == 0;
    if (!ready_) bootOutput_ = boot.output + boot.errors;
  }

  static void TearDownTestSuite() {
    if (prefix_ == nullptr) return;
    testing::RunProgram({"wineserver", "-k"}, {"", Environment()});
    delete prefix_;
    prefix_ = nullptr;
  }

  void SetUp() override {
    if (!InPath("wine")) GTEST_SKIP() << "wine is not installed";
    if (!fs::exists(Stub()) || !fs::exists(ZIV_SETUP_PROBE)) GTEST_SKIP() << "kit not built";
    ASSERT_TRUE(ready_) << "wineboot failed: " << bootOutput_;
  }

  static std::string Stub() { return std::string(ZIV_PROGRAM_DIR) + "/dependent.exe"; }

  static std::vector<std::string> Environment() {
    return {"WINEPREFIX=" + prefix_->Path(), "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml=", "DISPLAY="};
  }

  // A payload folder with the setup stand-in as "setup_probe.exe", packed at level.
  std::string Archive(const std::string& level, const std::string& password) {
    const std::string source = scratch_ / ("payload" + level + password + "/");
    fs::create_directories(source);
    testing::WritePayload(source);
    fs::copy_file(ZIV_SETUP_PROBE, source + "setup_probe.exe");
    const std::string archive = scratch_ / ("setup" + level + password + ".7zip");
    const ArchiveResult made = testing::PackPayload(source, archive, level, password);
    EXPECT_TRUE(made.success) << made.errorText;
    return testing::ReadFile(archive);
  }

  // The single-file executable: stub bytes, configuration text, archive.
  std::string SingleFile(const std::string& name, const std::string& configuration, const std::string& archive) {
    const std::string path = scratch_ / name;
    testing::WriteFile(path, testing::ReadFile(Stub()) + configuration + archive);
    return path;
  }

  ChildResult Run(const std::string& exe, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"wine", exe});
    return testing::RunProgram(std::move(arguments), {scratch_.Path(), Environment()});
  }

  // The stub's private folders live in the user's temporary folder; none may stay.
  static std::vector<std::string> LeftInTemp() {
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

TEST_F(SfxUnderWine, EveryLevelWithAndWithoutPasswordRunsTheSetupAndCleansUp) {
  const testing::PayloadFile locked = testing::PayloadFiles().back();
  ASSERT_TRUE(locked.readOnly);
  int exitCode = 10;
  for (const std::string level : {"0", "1", "2", "3", "4"}) {
    for (const std::string password : {"", "pass word"}) {
      SCOPED_TRACE("level " + level + (password.empty() ? "" : " with password"));
      const std::string exe =
          SingleFile("setup" + level + ".exe", Configuration("setup_probe.exe"), Archive(level, password));
      const std::string marker = scratch_ / ("marker" + level + (password.empty() ? "" : "p") + ".txt");
      std::vector<std::string> arguments;
      // Level "0" without a password also runs without -s: the progress window must not
      // stand in the way when there is no display to show it on.
      if (level != "0" || !password.empty()) arguments.push_back("-s");
      if (!password.empty()) arguments.push_back("-p" + password);
      const std::vector<std::string> passedOn = {WindowsPath(marker), std::to_string(++exitCode), locked.name,
                                                 "two words"};
      arguments.insert(arguments.end(), passedOn.begin(), passedOn.end());

      const ChildResult run = Run(exe, arguments);
      EXPECT_EQ(run.exitCode, exitCode) << run.output << run.errors;
      ASSERT_TRUE(fs::exists(marker));
      const Marker seen = ReadMarker(marker);
      EXPECT_EQ(seen.arguments, WindowsPath(marker) + " " + std::to_string(exitCode) + " " + locked.name +
                                    " \"two words\"");
      EXPECT_EQ(seen.bytes, locked.bytes);
      // Read-only (attribute bit 1), with the archived file time.
      unsigned long attributes = 0;
      unsigned long long fileTime = 0;
      ASSERT_EQ(std::sscanf(seen.facts.c_str(), "%lu %llu", &attributes, &fileTime), 2) << seen.facts;
      EXPECT_EQ(attributes & 1u, 1u);
      EXPECT_EQ(fileTime, testing::kPayloadFileTime);
      EXPECT_NE(seen.folder.find("\\sfx"), std::string::npos) << seen.folder;
      EXPECT_FALSE(fs::exists(HostPath(seen.folder))) << seen.folder;
      EXPECT_TRUE(LeftInTemp().empty());
    }
  }
}

TEST_F(SfxUnderWine, FailuresEndWithANonZeroCodeAndLeaveNothingBehind) {
  const std::string archive = Archive("1", "");
  const std::string encrypted = Archive("3", "secret");
  std::string damaged = archive;
  damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
  struct Case {
    const char* what;
    std::string exe;
    std::vector<std::string> arguments;
  };
  const std::string marker = scratch_ / "marker.txt";
  const std::vector<std::string> probe = {WindowsPath(marker), "0", "readme.txt"};
  auto with = [&](std::vector<std::string> first) {
    first.insert(first.end(), probe.begin(), probe.end());
    return first;
  };
  for (const Case& c : {
           Case{"damaged archive", SingleFile("damaged.exe", Configuration("setup_probe.exe"), damaged), with({"-s"})},
           Case{"wrong password", SingleFile("locked.exe", Configuration("setup_probe.exe"), encrypted),
                with({"-s", "-pSecret"})},
           Case{"no password", SingleFile("locked.exe", Configuration("setup_probe.exe"), encrypted), with({"-s"})},
           Case{"program not in the archive", SingleFile("absent.exe", Configuration("absent.exe"), archive),
                with({"-s"})},
           Case{"program outside the folder", SingleFile("outside.exe", Configuration("..\\setup_probe.exe"), archive),
                with({"-s"})},
           Case{"no configuration", SingleFile("bare.exe", "", archive), with({"-s"})},
       }) {
    SCOPED_TRACE(c.what);
    const ChildResult run = Run(c.exe, c.arguments);
    EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_TRUE(LeftInTemp().empty());
  }
}

}  // namespace
}  // namespace ziv
