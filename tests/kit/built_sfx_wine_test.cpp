// Single-file executables built by the ziveredu program run under wine: a program
// folder whose setup stub is the setup stand-in (with the real stub's resources, so
// the build edits it as it edits the real one) yields a deliverable that unpacks, runs
// that stand-in with the arguments passed on, hands back its exit code and leaves no
// folder behind, at every compression level, with and without a password.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_folder.h"
#include "run_program.h"
#include "temp_folder.h"
#include "wine_session.h"

namespace ziv {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WindowsPath;
using testing::WriteFile;
using Lines = std::vector<std::string>;

// Lines of the sample project file that the test changes (counted from 0).
constexpr std::size_t kSupportFilesLine = 2;
constexpr std::size_t kCompressionLevelLine = 6;

Lines SplitCrLf(const std::string& text) {
  Lines lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class BuiltSfxUnderWine : public testing::WineSession {
 protected:
  void SetUp() override {
    WineSession::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string built = std::string(ZIV_PROGRAM_DIR) + "/ziveredu";
    if (!testing::KitBuilt() || !fs::exists(built)) GTEST_SKIP() << "program or kit not built";

    // The program folder is where the program lies: a copy of it beside a copy of the
    // kit, with the setup stand-in in place of the setup stub.
    programFolder_ = scratch_ / "program/";
    fs::create_directories(programFolder_);
    testing::CopyKitInto(programFolder_);
    fs::copy_file(ZIV_SETUP_PROBE, programFolder_ + "interop/velstub.exe",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(built, programFolder_ + "ziveredu");

    project_ = scratch_ / "Project/";
    fs::copy(fs::path(ZIV_SOURCE_DIR) / "examples/demo", project_, fs::copy_options::recursive);
    // With a project icon the build replaces the stubs' icon groups too.
    fs::copy_file(std::string(ZIV_SOURCE_DIR) + "/kit/icons/icon.ico", project_ + "icon.ico");
    lines_ = SplitCrLf(ReadFile(project_ + "demo.mpr"));
    ASSERT_EQ(lines_.at(kSupportFilesLine), "$");
  }

  // Builds the single-file executable at level into its own output folder.
  std::string Build(const std::string& level, const std::string& password) {
    Lines lines = lines_;
    lines.at(kCompressionLevelLine) = level;
    lines.insert(lines.begin() + kSupportFilesLine, "icon.ico");
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    WriteFile(project_ + "demo.mpr", text);
    const std::string out = scratch_ / ("out" + level + (password.empty() ? "" : "p") + "/");
    Lines argv = {programFolder_ + "ziveredu", project_ + "demo.mpr", "/o=" + out, "/b=1",
                  "DEMOROOT=" + project_};
    if (!password.empty()) argv.push_back("/p=" + password);
    const ChildResult result = testing::RunProgram(argv);
    EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
    return out + "Release/Single/demo.exe";
  }

  std::string programFolder_;
  std::string project_;
  Lines lines_;
};

TEST_F(BuiltSfxUnderWine, EveryLevelWithAndWithoutPasswordUnpacksAndRunsTheSetup) {
  // The engine library of the build folder: the kit's library with the default
  // language's translation appended.
  const std::string engine = ReadFile(programFolder_ + "interop/vel.dll") +
                             ReadFile(programFolder_ + "trans/translations.English");
  int exitCode = 20;
  for (const std::string level : {"0", "1", "2", "3", "4"}) {
    for (const std::string password : {"", "a pass word"}) {
      SCOPED_TRACE("level " + level + (password.empty() ? "" : " with password"));
      const std::string exe = Build(level, password);
      ASSERT_TRUE(fs::exists(exe));
      const std::string marker =
          scratch_ / ("marker" + level + (password.empty() ? "" : "p") + ".txt");
      const Lines passedOn = {WindowsPath(marker), std::to_string(++exitCode), "vel.dll"};
      Lines arguments = {"-s"};
      if (!password.empty()) arguments.push_back("-p" + password);
      arguments.insert(arguments.end(), passedOn.begin(), passedOn.end());

      const ChildResult run = Run(exe, arguments);
      EXPECT_EQ(run.exitCode, exitCode) << run.output << run.errors;
      ASSERT_TRUE(fs::exists(marker)) << run.output << run.errors;
      const testing::Marker seen = testing::ReadMarker(marker);
      EXPECT_EQ(seen.arguments, passedOn[0] + " " + passedOn[1] + " " + passedOn[2]);
      EXPECT_EQ(seen.bytes, engine);
      EXPECT_NE(seen.folder.find("\\sfx"), std::string::npos) << seen.folder;
      EXPECT_FALSE(fs::exists(HostPath(seen.folder))) << seen.folder;
      EXPECT_TRUE(LeftInTemp().empty());
    }
  }
}

}  // namespace
}  // namespace ziv
