// The runtime support archive: what it holds, in which order, and where it ends up.
#include "pipeline/runtime_archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/test_support.h"
#include "pipeline/session_fixture.h"

namespace ziv {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;
using Lines = std::vector<std::string>;

class RuntimeArchiveTest : public testing::SessionTest {
 protected:
  // A plug-in whose action the script uses on three lines.
  void UsePlugInThreeTimes(BuildSession& session) {
    const std::string runtime = temp_.Path() + "plugins/acme/acme-run.exe";
    WriteFile(runtime, "plug-in run-time");
    // The same path three times, one for each script line that uses the action.
    session.plugInRuntimeFiles = {runtime, runtime, runtime};
  }
};

// Dialog files come first, with backslashes turned into "/". Each translation gets its shared copy
// just before it, even when its letter case differs from the kit's name. The plug-in files come
// last, repeats kept. Setup.BMP is not in the list; it is copied beside the setup as setup.bmp.
TEST_F(RuntimeArchiveTest, TheFilesComeInTheirOrderWithSharedTranslationsAndTheBitmapApart) {
  const std::string& r = folders_.projectFolder;
  project_.dialogFiles = TextList{"dialogs\\main.dlg"};
  // Translations named in another letter case than the kit's files are still found; a
  // translation the kit lacks gets no shared copy.
  project_.supportFiles =
      TextList{"translations.german", "Setup.BMP", "setup.ico", "icon.ico", "translations.Klingon"};
  WriteFile(r + "Setup.BMP", "bitmap");
  BuildSession& session = NewSession();
  UsePlugInThreeTimes(session);

  const Lines files = CollectSupportFiles(session);
  const std::string runtime = session.plugInRuntimeFiles.front();
  EXPECT_EQ(files, (Lines{r + "dialogs/main.dlg", r + "shared.translations.german",
                          r + "translations.german", r + "icon.ico", r + "translations.Klingon",
                          runtime, runtime, runtime}));
  EXPECT_EQ(ReadFile(r + "shared.translations.german"),
            ReadFile(folders_.programFolder + "trans/translations.German"));
  // The kit has no file for this language, so no shared copy is made, yet the translation itself
  // stays in the list.
  EXPECT_FALSE(fs::exists(r + "shared.translations.Klingon"));
  EXPECT_EQ(ReadFile(buildFolder_ + "setup.bmp"), "bitmap");
}

TEST_F(RuntimeArchiveTest, TheArchiveIsStoredWithoutPasswordAndPlacedBesideTheSetup) {
  project_.supportFiles = TextList{"icon.ico"};
  WriteFile(folders_.projectFolder + "icon.ico", "icon");
  BuildSession& session = NewSession();
  // The password is set, but the runtime archive must not use it.
  session.archivePassword = "never used here";
  UsePlugInThreeTimes(session);
  // BuildRuntimeArchive writes runtime.7zip, and PlaceRuntimeArchive moves it to app.res next to
  // the setup.
  BuildRuntimeArchive(session);
  PlaceRuntimeArchive(session);

  EXPECT_FALSE(fs::exists(buildFolder_ + "runtime.7zip"));
  const auto items = testing::TechnicalListing(buildFolder_ + "app.res");
  ASSERT_EQ(items.size(), 2u);  // the plug-in's file is the same file each time
  for (const auto& item : items) {
    // Every item is stored with the Copy method and is not encrypted.
    EXPECT_EQ(item.at("Method"), "Copy") << item.at("Path");
    EXPECT_EQ(item.at("Encrypted"), "-") << item.at("Path");
  }
}

// With no files to pack, the archive holds a single zero-size vel.tmp, and the project's own
// vel.tmp keeps its content.
TEST_F(RuntimeArchiveTest, AnEmptyListPacksOneEmptyPlaceholderAndLeavesTheProjectAlone) {
  // The project's own file of that name is neither packed nor removed.
  WriteFile(folders_.projectFolder + "vel.tmp", "the project's own");
  BuildSession& session = NewSession();
  BuildRuntimeArchive(session);
  const auto items = testing::TechnicalListing(buildFolder_ + "runtime.7zip");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].at("Path"), "vel.tmp");
  EXPECT_EQ(items[0].at("Size"), "0");
  EXPECT_EQ(ReadFile(folders_.projectFolder + "vel.tmp"), "the project's own");
}

// Named types get app.res. The unnamed type gets vel.res, and in a debug build app.res as well.
// runtime.7zip is always gone afterwards.
TEST_F(RuntimeArchiveTest, TheUnnamedBuildTypeUsesVelResAndADebugBuildKeepsACopy) {
  const struct {
    BuildType type;
    bool debug;
    bool res, velRes;
  } cases[] = {
      {BuildType::kFolderLayout, false, true, false},
      {BuildType::kPatch, true, true, false},
      {BuildType::kUnnamed, false, false, true},
      {BuildType::kUnnamed, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    project_.settings.debugBuild = c.debug;
    // A fresh build folder for each case, so files left by one case cannot satisfy the next.
    fs::remove_all(buildFolder_);
    fs::create_directories(buildFolder_);
    BuildSession& session = NewSession(c.type);
    WriteFile(buildFolder_ + "runtime.7zip", "archive");
    PlaceRuntimeArchive(session);
    EXPECT_FALSE(fs::exists(buildFolder_ + "runtime.7zip"));
    EXPECT_EQ(fs::exists(buildFolder_ + "app.res"), c.res);
    EXPECT_EQ(fs::exists(buildFolder_ + "vel.res"), c.velRes);
  }
}

}  // namespace
}  // namespace ziv
