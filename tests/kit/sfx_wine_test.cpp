// Single-file executables laid out as the build lays them out (the self-extracting
// stub, its configuration text, the setup archive) run under wine: the setup runs
// from a private folder with the arguments passed on, its exit code comes back, and
// the folder is gone afterwards; failures end with a non-zero code.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "peres/icon_group.h"
#include "peres/resource_update.h"
#include "peres/string_table.h"
#include "peres/version_update.h"
#include "run_program.h"
#include "sfx_payload.h"
#include "temp_folder.h"
#include "wine_session.h"

namespace ziv {
namespace {

namespace fs = std::filesystem;
using testing::Marker;
using testing::ReadMarker;
using testing::TempFolder;
using testing::WindowsPath;

std::string Configuration(const std::string& runProgram) {
  return ";!@Install@!UTF-8!\r\nRunProgram=\"" + runProgram + "\"\r\n;!@InstallEnd@!\r\n";
}

class SfxUnderWine : public testing::WineSession {
 protected:
  static std::string Stub() { return testing::KitSfxStub(); }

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
  std::string SingleFile(const std::string& name, const std::string& configuration,
                         const std::string& archive) {
    const std::string path = scratch_ / name;
    testing::WriteFile(path, testing::ReadFile(Stub()) + configuration + archive);
    return path;
  }
};

TEST_F(SfxUnderWine, EveryLevelWithAndWithoutPasswordRunsTheSetupAndCleansUp) {
  const testing::PayloadFile locked = testing::PayloadFiles().back();
  ASSERT_TRUE(locked.readOnly);
  int exitCode = 10;
  for (const std::string level : {"0", "1", "2", "3", "4"}) {
    for (const std::string password : {"", "pass word"}) {
      SCOPED_TRACE("level " + level + (password.empty() ? "" : " with password"));
      const std::string exe = SingleFile("setup" + level + ".exe", Configuration("setup_probe.exe"),
                                         Archive(level, password));
      const std::string marker =
          scratch_ / ("marker" + level + (password.empty() ? "" : "p") + ".txt");
      std::vector<std::string> arguments;
      // Level "0" without a password also runs without -s: the progress window must not
      // stand in the way when there is no display to show it on.
      if (level != "0" || !password.empty()) arguments.push_back("-s");
      if (!password.empty()) arguments.push_back("-p" + password);
      const std::vector<std::string> passedOn = {WindowsPath(marker), std::to_string(++exitCode),
                                                 locked.name, "two words"};
      arguments.insert(arguments.end(), passedOn.begin(), passedOn.end());

      const ChildResult run = Run(exe, arguments);
      EXPECT_EQ(run.exitCode, exitCode) << run.output << run.errors;
      ASSERT_TRUE(fs::exists(marker));
      const Marker seen = ReadMarker(marker);
      EXPECT_EQ(seen.arguments, WindowsPath(marker) + " " + std::to_string(exitCode) + " " +
                                    locked.name + " \"two words\"");
      EXPECT_EQ(seen.bytes, locked.bytes);
      // Read-only (attribute bit 1), with the archived file time.
      unsigned long attributes = 0;
      unsigned long long fileTime = 0;
      ASSERT_EQ(std::sscanf(seen.facts.c_str(), "%lu %llu", &attributes, &fileTime), 2)
          << seen.facts;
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
           Case{"damaged archive",
                SingleFile("damaged.exe", Configuration("setup_probe.exe"), damaged), with({"-s"})},
           Case{"wrong password",
                SingleFile("locked.exe", Configuration("setup_probe.exe"), encrypted),
                with({"-s", "-pSecret"})},
           Case{"no password",
                SingleFile("locked.exe", Configuration("setup_probe.exe"), encrypted),
                with({"-s"})},
           Case{"program not in the archive",
                SingleFile("absent.exe", Configuration("absent.exe"), archive), with({"-s"})},
           Case{"program outside the folder",
                SingleFile("outside.exe", Configuration("..\\setup_probe.exe"), archive),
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

// The stub goes through the same resource edits as when the build prepares it: its
// icon, version strings and a translated string table (strings it does not use left
// empty). The edited image must still find what follows it and run the setup.
TEST_F(SfxUnderWine, AStubWithTheBuildsResourceEditsStillRunsTheSetup) {
  const std::string stub = scratch_ / "prepared.exe";
  fs::copy_file(Stub(), stub);
  ReplaceIconGroup(stub, ZIV_KIT_TEST_ICON, "IDI_ICON3");
  {
    ResourceUpdate update(stub);
    StringBlockTexts first{}, second{}, fifth{};
    first[11] = "Installation";
    first[15] =
        "Das Setup-Archiv ist besch\xe4"
        "digt.";
    second[4] = "Entpacke: ";
    fifth[7] = "Setup hat die Dateien entpackt.";
    WriteStringTableBlock(update, 1, first);
    WriteStringTableBlock(update, 2, second);
    WriteStringTableBlock(update, 5, fifth);
    update.Commit();
  }
  UpdateVersionResourceOrThrow(stub, "2.5.1", "A maker", "A product", "All rights kept");

  const std::string exe = scratch_ / "prepared-setup.exe";
  testing::WriteFile(
      exe, testing::ReadFile(stub) + Configuration("setup_probe.exe") + Archive("4", "pw"));
  const std::string marker = scratch_ / "marker.txt";
  const ChildResult run = Run(exe, {"-s", "-ppw", WindowsPath(marker), "7", "readme.txt"});
  EXPECT_EQ(run.exitCode, 7) << run.output << run.errors;
  ASSERT_TRUE(fs::exists(marker));
  EXPECT_EQ(ReadMarker(marker).bytes, testing::PayloadFiles().front().bytes);
  EXPECT_TRUE(LeftInTemp().empty());
}

}  // namespace
}  // namespace ziv
