// The patch executable: the patch package and the upgraded setup's launcher files behind
// the SFX stub, with the work folders removed unless they are to be kept.
#include "pipeline/patch_packaging.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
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
using Names = std::set<std::string>;

// Lists direct entries only, so a work folder shows up as one name.
Names Entries(const std::string& folder) {
  Names names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

class PatchPackagingTest : public testing::SessionTest {
 protected:
  // The patch folder after the patch flow, with a stand-in patch package.
  BuildSession& PatchSession() {
    // Starts from an empty build folder, so a second call in the same test does not see what the
    // first one left.
    fs::remove_all(buildFolder_);
    // Two references match the two base package folders written below.
    project_.patchReferences = TextList{"v1\\app.msi", "v2\\app.msi"};
    WriteFile(buildFolder_ + "Upgraded Package/app.exe", "upgraded setup");
    WriteFile(buildFolder_ + "Upgraded Package/vel.dll", "engine");
    WriteFile(buildFolder_ + "Upgraded Package/app.res", "runtime");
    WriteFile(buildFolder_ + "Upgraded Package/data/app.msi", "database");
    WriteFile(buildFolder_ + "Base Package 1/app.msi", "base one");
    // This base folder holds only an unrelated file.
    WriteFile(buildFolder_ + "Base Package 2/nothing.txt", "a base that yielded nothing");
    WriteFile(buildFolder_ + "app.msp", "patch package");
    WriteFile(buildFolder_ + "app.pcp", "properties");
    // The session is pointed at the upgraded setup and the patch package, which PackagePatch
    // reads.
    BuildSession& session = NewSession(BuildType::kPatch);
    session.deliverables.setupExecutablePath = buildFolder_ + "Upgraded Package/app.exe";
    session.deliverables.patchPackagePath = buildFolder_ + "app.msp";
    return session;
  }
};

// After packaging, only app.exe remains. It starts with "MZ", carries the SFX text, and holds the
// patch package and launcher files. data/app.msi is not among them. The setup path now names the
// new executable.
TEST_F(PatchPackagingTest, ThePatchExecutableHoldsThePackageAndTheLauncherFiles) {
  BuildSession& session = PatchSession();
  PackagePatch(session);

  EXPECT_EQ(session.deliverables.setupExecutablePath, buildFolder_ + "app.exe");
  EXPECT_EQ(Entries(buildFolder_), Names{"app.exe"});
  const std::string exe = ReadFile(buildFolder_ + "app.exe");
  EXPECT_TRUE(exe.starts_with("MZ"));
  EXPECT_NE(exe.find(";!@Install@!UTF-8!\r\nRunProgram=\"app.exe\"\r\n;!@InstallEnd@!\r\n"),
            std::string::npos);
  Names items;
  for (const auto& item : testing::TechnicalListing(buildFolder_ + "app.exe"))
    items.insert(item.at("Path"));
  EXPECT_EQ(items, (Names{"app.msp", "app.exe", "app.res", "vel.dll"}));

  std::vector<std::string> lines;
  for (const std::string& line : log_) {
    // Per-file "Compressing patch: " lines are left out, so only the fixed steps are compared, in
    // order.
    if (!line.starts_with("Compressing patch: ")) lines.push_back(line);
  }
  EXPECT_EQ(lines, (Lines{"Compressed patch files", "Prepared SFX data", "Created SFX file",
                          "Cleaned up after patch"}));
  // The phase goes back to 0 once the work is done.
  EXPECT_EQ(session.state.phase, 0);
}

// Keeping the temporary folder leaves both the parts and the package work folders. A debug build
// leaves the parts but removes the work folders. In both cases the vel.dll beside the exe is the
// upgraded package's copy.
TEST_F(PatchPackagingTest, KeptWorkFoldersAndDebugBuildsLeaveTheirParts) {
  const struct {
    bool keep, debug;
    Names left;
  } cases[] = {
      {true,
       false,
       {"app.exe", "app.msp", "app.pcp", "app.res", "vel.dll", "sfx.7zip", "sfx.txt",
        "Upgraded Package", "Base Package 1", "Base Package 2"}},
      {false, true, {"app.exe", "app.msp", "app.pcp", "app.res", "vel.dll", "sfx.7zip", "sfx.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keep ? "keep" : "debug");
    // The settings are set before PatchSession, which reads them when it creates the session.
    project_.settings.keepTemporaryFolder = c.keep;
    project_.settings.debugBuild = c.debug;
    BuildSession& session = PatchSession();
    PackagePatch(session);
    EXPECT_EQ(Entries(buildFolder_), c.left);
    EXPECT_EQ(ReadFile(buildFolder_ + "vel.dll"), "engine");
  }
}

}  // namespace
}  // namespace ziv
