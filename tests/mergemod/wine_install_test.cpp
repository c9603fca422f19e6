// A database with a merged module installs under wine: the installer finds the module's
// files where the merge extracted them and installs them into their folders.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "demo_module.h"
#include "libs/mergemod/mergemod.h"
#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/msidbwrap_diagnostics.h"
#include "module_builder.h"
#include "run_program.h"
#include "temp_folder.h"

namespace ziv {
namespace {

using testing::ReadFile;
using testing::RunProgram;
using testing::TempFolder;
using testing::WriteFile;

// A wine prefix of the test's own, set up once, in a temporary folder.
class WinePrefix {
 public:
  static bool Available() { return RunProgram({"sh", "-c", "command -v wine"}).exitCode == 0; }

  explicit WinePrefix(std::string folder) : folder_(std::move(folder)) {}

  ChildResult Run(std::vector<std::string> argv) const {
    argv.insert(argv.begin(), "wine");
    testing::ProgramRunOptions options;
    options.environment = {"WINEPREFIX=" + folder_, "WINEDEBUG=-all"};
    return RunProgram(std::move(argv), options);
  }
  bool Boot() const { return Run({"wineboot", "-i"}).exitCode == 0; }
  // A path of the prefix's C: drive.
  std::string DriveC(const std::string& path) const { return folder_ + "drive_c/" + path; }

 private:
  std::string folder_;
};

// The Windows form of a host path, through wine's Z: drive.
std::string WindowsPath(std::string path) {
  for (char& c : path) c = c == '/' ? '\\' : c;
  return "Z:" + path;
}

TEST(WineInstallTest, AMergedDatabaseInstallsTheModulesFiles) {
  if (!WinePrefix::Available()) GTEST_SKIP() << "wine is not installed";
  TempFolder work;
  const std::string image = work / "image/";
  const std::string database = work / "app.msi";

  // The database's own file, installed under a line's condition into a placeholder folder.
  uint32_t handle = 0;
  const uint32_t created =
      MSIDBWrap_CreateMSIDatabaseWithInfo(database.c_str(), &handle, "Maker", "Merged Product",
                                          "{4B1E6C20-8D3F-4A75-9E16-2C7B0D5F8A93}", "1.0.0", "1033",
                                          "{5C2F7D31-9E40-4B86-AF27-3D8C1E6A9B04}");
  ASSERT_TRUE(created == MSIDBWRAP_OK || created == MSIDBWRAP_CREATED_OVER_EXISTING);
  std::array<char, MSIDBWRAP_BUFFER_SIZE> feature{};
  ASSERT_EQ(MSIDBWrap_CreateFeature(handle, "FEATURE_ID", "", 1, feature.data()), 0u);
  WriteFile(work / "src/own.txt", "own");
  const ActionContext context{handle, feature.data(), "ALINE1", 0};
  const FileInfoRecord info{3, nullptr, 0};
  std::array<char, MSIDBWRAP_BUFFER_SIZE> reference{};
  ASSERT_EQ(MSIDBWrap_InstallFile(&context, 1, (work / "src/own.txt").c_str(),
                                  "[ProgramFilesFolder]Merged", &info, "", 0, reference.data()),
            0u)
      << MSIDBWrap_LastErrorText();
  ASSERT_EQ(MSIDBWrap_CloseMSIDatabase(handle), 0u);
  MSIDBWrap_ReleaseKeptDatabase();

  const std::string module = mergetest::BuildModule(
      work.Path(), "tools.msm", mergetest::DemoModule(), mergetest::Tools::kMsitools);
  ASSERT_NE(MergeMSMWithMSI(database.c_str(), module.c_str(), "", image.c_str(), "FEATURE_ID", ""),
            0)
      << MergeMod_LastErrorText();
  // The uncompressed image: the database beside its files; the database's own payload
  // lies at its storage path, as the build's payload copies put it.
  std::filesystem::copy_file(database, image + "app.msi");
  WriteFile(image + (work / "src/own.txt").substr(1), "own");

  WinePrefix prefix(work / "prefix/");
  ASSERT_TRUE(prefix.Boot());
  const ChildResult installed =
      prefix.Run({"msiexec", "/i", WindowsPath(image + "app.msi"), "/qn", "ALINE1=TRUE",
                  "DIR__PROGRAMFILESFOLDER_MERGED=C:\\Merged\\", "TARGETDIR=C:\\Target\\"});
  ASSERT_EQ(installed.exitCode, 0) << installed.output << installed.errors;
  EXPECT_EQ(ReadFile(prefix.DriveC("Target/Demo Tools/bin/tool.exe")), "tool");
  EXPECT_EQ(ReadFile(prefix.DriveC("Target/Demo Tools/Read Me.txt")), "readme");
  EXPECT_EQ(ReadFile(prefix.DriveC("Merged/own.txt")), "own");
}

}  // namespace
}  // namespace ziv
