// The script walk and Install Files against a real database made by the wrapper.
#include "msidb/script_walk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/msidbwrap_diagnostics.h"
#include "msidb/install_files.h"
#include "plugins/extension_library_hook.h"
#include "plugins/plugin_hook.h"
#include "msidb/walk_state.h"
#include "platform/error.h"
#include "platform/payload_files.h"
#include "plugins/plugin_lists.h"
#include "project/row_keys.h"
#include "run_program.h"
#include "walk_test_support.h"
#include "walk_fixture.h"

namespace ziv {
namespace {

using walktest::PeWithVersion;
using walktest::ProjectBuilder;
using walktest::ReadFile;
using walktest::RecordingReporter;
using walktest::TempFolder;
using walktest::WriteBytes;
using walktest::WriteFile;
namespace fs = std::filesystem;

// The error the walk returns when a line that needs media comes before any Web Media Block;
// several tests compare against it.
constexpr const char* kMediaRequired =
    "At least one Web Media Block must be defined before installation commands that may "
    "require media";

// A plug-in hook that records each compile-time call and answers with needsMedia. Tests use it to
// see which library handled a line, with which first field and data folder, and to make the walk
// demand media.
class FakePluginHook : public PluginHook {
 public:
  bool CompileTime(const std::string& libraryPath, std::uint32_t, const std::string& firstField,
                   const std::string& dataFolder) override {
    calls.push_back({libraryPath, firstField, dataFolder});
    // The walk reads this return value as whether the line needs media.
    return needsMedia;
  }
  struct Call {
    std::string library, firstField, dataFolder;
  };
  std::vector<Call> calls;
  // Starts false, so the hook demands media only when a test sets it.
  bool needsMedia = false;
};

TEST_F(ScriptWalkTest, EqualLinesGetNumberedRowKeysCommentedOnesIncluded) {
  const std::vector<std::string> folder{"[ProgramFilesFolder]My App"};
  ProjectData project = ProjectBuilder()
                            .Add("Create Folder", folder)
                            .Add("Create Folder", folder)
                            .Commented("Create Folder", folder)
                            .Add("Comment", {})
                            .Add("Create Folder", folder)
                            .Build();
  ASSERT_EQ(Walk(project), "");

  const std::string stem = "CFPROGRAMFILESFOLDERMYAPP";
  const std::vector<std::string> expected{stem + "0", "0", stem + "1", "1",
                                          stem + "2", "2", stem + "3", "4"};
  EXPECT_EQ(rowKeys.Entries(), expected);
  // No line here needs media, so every line's media entry stays empty.
  for (const std::string& media : project.scriptMedia) EXPECT_EQ(media, "");

  std::vector<std::string> features;
  for (const auto& row : ExportTable(databasePath, "Feature")) features.push_back(row.at(0));
  // Only the three live lines made features, each named F plus its key.
  for (const char* number : {"0", "1", "3"}) {
    EXPECT_NE(std::find(features.begin(), features.end(), "F" + stem + number), features.end())
        << number;
  }
  // A commented line takes its number but produces nothing.
  EXPECT_EQ(std::find(features.begin(), features.end(), "F" + stem + "2"), features.end());
}

TEST_F(ScriptWalkTest, ALineFeatureTheWrapperRefusesEndsTheWalk) {
  const struct {
    std::uint32_t code;
    bool fails;
  } cases[] = {{MSIDBWRAP_E_KEY_COLLISION, false}, {MSIDBWRAP_E_DATABASE, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ProjectData project = ProjectBuilder().Add("Create Folder", {"[TARGETDIR]x"}).Build();
    // The line's first wrapper call is its feature.
    justBeforeWalk = [&c] { MSIDBWrap_TestFailCall(1, c.code); };
    EXPECT_EQ(Walk(project), c.fails ? "Unable to create MSI feature F" + KeyOfLine(0) : "");
  }
  justBeforeWalk = nullptr;
}

// Fails the same way in both build types, and the missing data folder shows that nothing was
// copied before the error.
TEST_F(ScriptWalkTest, MediaIsRequiredBeforeTheFirstBlockInEveryBuildType) {
  WriteFile(src / "a.txt");
  for (const bool notWeb : {true, false}) {
    ProjectData project = ProjectBuilder()
                              .Add("Create Folder", {"[TARGETDIR]x"})
                              .InstallFiles(src / "*.*", "FALSE", "[TARGETDIR]")
                              .WebMediaBlock("Disk1")
                              .InstallFiles(src / "*.*", "FALSE", "[TARGETDIR]")
                              .Build();
    EXPECT_EQ(Walk(project, notWeb), kMediaRequired) << notWeb;
    EXPECT_FALSE(fs::exists(out / "data")) << notWeb;
  }
}

// Runs each media test twice, once with notWeb true and once with it false.
class WebMediaRulesTest : public ScriptWalkTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WebMediaRulesTest, BlocksDecideWhereFilesGo) {
  const bool notWeb = GetParam();
  WriteFile(src / "off/off.txt", "0");
  WriteFile(src / "one/one.txt", "1");
  WriteFile(src / "two/two.txt", "2");
  ProjectData project = ProjectBuilder()
                            .WebMediaBlock("")
                            .InstallFiles(src / "off/*.*", "FALSE", "[TARGETDIR]")
                            .WebMediaBlock("Disk1", false)
                            .InstallFiles(src / "one/*.*", "FALSE", "[TARGETDIR]")
                            .WebMediaBlock("Disk2", true)
                            .InstallFiles(src / "two/*.*", "FALSE", "[TARGETDIR]")
                            .Commented("Web Media Block", {"Disk3", "", "TRUE"})
                            .InstallFiles(src / "two/*.*", "FALSE", "[TARGETDIR]")
                            .Build();
  // Block lines carry no media. Each Install Files line carries the folder of the last live block
  // before it, and an empty block name stands as OFFLINE. The commented Disk3 block changes
  // nothing, so the last line still uses Disk2.
  ASSERT_EQ(Walk(project, notWeb), "");

  const std::vector<std::string> media{"", "OFFLINE\\", "", "Disk1\\",
                                       "", "Disk2\\",   "", "Disk2\\"};
  EXPECT_EQ(project.scriptMedia.Lines(), media);
  // The offline block and Disk2, the block given true, are the excluded blocks. Disk2 serves two
  // lines yet is listed once, and the same list becomes the project's media folders.
  const std::vector<std::string> excluded{"OFFLINE\\", "Disk2\\"};
  EXPECT_EQ(walk.ExcludedWebMediaBlocks(), excluded);
  EXPECT_EQ(project.mediaFolders.Lines(), excluded);

  // The offline block is copied at its storage folder in every build.
  EXPECT_EQ(ReadFile(out / ("data/OFFLINE/" + KeyOfLine(1) + "/off.txt")), "0");
  const std::string storageOne = "_" + src.Path() + "one/one.txt";  // "/tmp/..." below "_"
  // In a build that is not web, the files of every block sit under the line's key. In a web build,
  // a block that is not excluded stores its file under its source path with a leading underscore,
  // and an excluded block is not copied.
  if (notWeb) {
    EXPECT_EQ(ReadFile(out / ("data/Disk1/" + KeyOfLine(3) + "/one.txt")), "1");
    EXPECT_EQ(ReadFile(out / ("data/Disk2/" + KeyOfLine(5) + "/two.txt")), "2");
    EXPECT_FALSE(fs::exists(out / ("data/Disk1/" + storageOne)));
  } else {
    EXPECT_EQ(ReadFile(out / ("data/Disk1/" + storageOne)), "1");
    EXPECT_FALSE(fs::exists(out / ("data/Disk1/" + KeyOfLine(3))));
    EXPECT_FALSE(fs::exists(out / "data/Disk2"));
    // Even uncopied, the files of the excluded block get database information, once for each of
    // the two lines that install two.txt.
    const std::string generated =
        "Generated MSI database information for file " + (src / "two/two.txt");
    EXPECT_EQ(std::count(reporter.lines.begin(), reporter.lines.end(), generated), 2);
  }
  const auto copied =
      std::count_if(reporter.lines.begin(), reporter.lines.end(),
                    [](const std::string& l) { return l.rfind("Copied file ", 0) == 0; });
  // A build that is not web copies all four files; a web build copies only off.txt and one.txt.
  EXPECT_EQ(copied, notWeb ? 4 : 2);

  // The payload list holds all four files in both build types, excluded ones included.
  ASSERT_EQ(walk.PayloadCount(), 4u);
  const std::vector<PayloadEntry> payload{walk.PayloadAt(0), walk.PayloadAt(1)};
  // storagePath uses backslashes, so the expected source path has its slashes turned before the
  // comparison.
  std::string windowsSource = src / "one/one.txt";
  std::replace(windowsSource.begin(), windowsSource.end(), '/', '\\');
  EXPECT_EQ(payload[1].mediaFolder, "Disk1");
  EXPECT_EQ(payload[1].storagePath, "_" + windowsSource);
  EXPECT_EQ(payload[1].storageFolder, "Disk1\\" + KeyOfLine(3) + "\\");
  EXPECT_EQ(payload[0].mediaFolder, "OFFLINE");
}

INSTANTIATE_TEST_SUITE_P(NotWebAndWeb, WebMediaRulesTest, ::testing::Bool());

TEST_F(ScriptWalkTest, ComponentTotalsContinueWhenAComponentComesBack) {
  WriteFile(src / "a/f", std::string(10, 'a'));
  WriteFile(src / "b/f", std::string(5, 'b'));
  WriteFile(src / "c/f", std::string(7, 'c'));
  WriteFile(src / "d/f", std::string(3, 'd'));
  ProjectData project = ProjectBuilder()
                            .WebMediaBlock("Disk")
                            .InstallFiles(src / "a/*.*", "FALSE", "[TARGETDIR]")
                            .ComponentState("app")
                            .InstallFiles(src / "b/*.*", "FALSE", "[TARGETDIR]")
                            .ComponentState("docs")
                            .Commented("Get Component State", {"ignored"})
                            .InstallFiles(src / "c/*.*", "FALSE", "[TARGETDIR]")
                            .ComponentState("App")
                            .InstallFiles(src / "d/*.*", "FALSE", "[TARGETDIR]")
                            .Build();
  ASSERT_EQ(Walk(project), "");
  // Trace: a's 10 bytes go to the predefined component, and b's 5 go to APP. The commented line is
  // skipped, so c's 7 go to DOCS. Then "App" upper-cases to the existing APP, which adds d's 3 to
  // reach 8 instead of opening a new entry.
  const std::vector<std::string> expected{kPredefinedComponent, "10", "APP", "8", "DOCS", "7"};
  EXPECT_EQ(walk.ComponentSizeEntries(), expected);
}

TEST_F(ScriptWalkTest, InstallFilesFailureMessages) {
  WriteFile(src / "empty/x.dat");
  WriteFile(src / "all/a name.txt");
  WriteFile(src / "all/b.dat");
  WriteFile(src / "one/a.txt");

  struct Case {
    std::string pattern;
    std::string recursion;
    std::function<void()> arrange;
    std::string expected;
  };
  // This pattern separates its mask with a backslash, and the error quotes the pattern exactly as
  // given.
  const std::string noMatch = src.Path() + "empty\\*.txt";
  const std::vector<Case> cases{
      {noMatch, "TRUE", [] {}, "No files matching pattern \"" + noMatch + "\""},
      {src / "all/*.*", "TRUE|\"* name.txt\";*.dat", [] {},
       "All matching files in pattern \"" + (src / "all/*.*") +
           "\" excluded by wildcard list \"\"* name.txt\";*.dat\""},
      {src / "one/*.*", "FALSE",
       [&] {
         // The line's feature is the walk's first wrapper call, the file the second.
         justBeforeWalk = [] { MSIDBWrap_TestFailCall(2, MSIDBWRAP_E_DATABASE); };
       },
       "Unable to compile MSI action install files"},
      {src / "one/*.*", "FALSE", [&] { WriteFile(out / "data/Disk"); }, ""},
  };
  for (const Case& c : cases) {
    // Each case starts without a data folder, so the file placed by the last case is the only
    // thing in the way.
    fs::remove_all(out / "data");
    ProjectData project = ProjectBuilder()
                              .WebMediaBlock("Disk")
                              .InstallFiles(c.pattern, c.recursion, "[TARGETDIR]")
                              .Build();
    // Cleared before arrange runs, so only the third case injects a wrapper failure.
    justBeforeWalk = nullptr;
    c.arrange();
    const std::string error = Walk(project);
    if (c.expected.empty()) {
      // The folder for the copy cannot be made: a file is in the way.
      EXPECT_EQ(error,
                "Unable to copy file to " + out.Path() + "data/Disk/" + KeyOfLine(1) + "/a.txt");
    } else {
      EXPECT_EQ(error, c.expected) << c.pattern;
    }
  }
}

// Both bad sources match *.txt: a dangling link at the top and a pipe in a sub-folder. The first
// one the walk reaches ends the build.
TEST_F(ScriptWalkTest, SourcesThatAreNotFilesEndTheBuildByName) {
  WriteFile(src / "app/a.txt");
  fs::create_symlink(src / "app/gone.txt", src / "app/link.txt");
  fs::create_directories(src / "app/sub");
  ASSERT_EQ(::mkfifo((src / "app/sub/fifo.txt").c_str(), 0600), 0);
  const struct {
    std::string recursion;
    std::string expected;
  } cases[] = {
      // The dangling link comes first: the files of the folder follow its sub-folders'.
      {"FALSE", "Cannot open file \"" + (src / "app/link.txt") + "\". No such file or directory"},
      {"TRUE", NotAFileText(src / "app/sub/fifo.txt", "a pipe")},
      // What the author excluded does not matter.
      {"TRUE|*link.txt;*fifo.txt", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.recursion);
    fs::remove_all(out / "data");
    ProjectData project = ProjectBuilder()
                              .WebMediaBlock("Disk")
                              .InstallFiles(src / "app/*.txt", c.recursion, "[TARGETDIR]")
                              .Build();
    EXPECT_EQ(Walk(project), c.expected);
  }
}

// Names are compared without regard to case inside one destination folder. The same name in
// different folders, as in the third case, is no collision.
TEST_F(ScriptWalkTest, NamesThatDifferOnlyInCaseEndTheBuildNamingBothSources) {
  const struct {
    std::vector<std::string> files;
    bool collides;
  } cases[] = {
      {{"x/read.me", "x/READ.ME"}, true},
      {{"x/Docs/a.txt", "x/docs/b.txt"}, true},  // two folders that would be one
      {{"x/Docs/a.txt", "x/Docs/b.txt", "x/a.txt"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.files.front() + " " + c.files.back());
    fs::remove_all(src / "x");
    for (const std::string& file : c.files) WriteFile(src / file);
    ProjectData project =
        ProjectBuilder().WebMediaBlock("Disk").InstallFiles(src / "x/*.*", "TRUE", "[APP]").Build();
    const std::string error = Walk(project);
    if (!c.collides) {
      EXPECT_EQ(error, "");
      continue;
    }
    // Both sources are named, whichever the file system listed first.
    const std::string first = src / c.files[0];
    const std::string second = src / c.files[1];
    EXPECT_TRUE(error == CaseCollisionText(first, second) ||
                error == CaseCollisionText(second, first))
        << error;
  }
}

TEST_F(ScriptWalkTest, AFileTheDatabaseCannotHoldIsNamedBeforeTheErrorLine) {
  // Each name or size is one the database refuses. The walk's own error stays generic, and the
  // reporter's last line must name the file and give a reason.
  const std::vector<std::string> names = {"a|b.txt", "tab\tname.txt", "huge.bin"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    fs::remove_all(src / "x");
    WriteFile(src / ("x/" + name));
    // 2 GiB, sparse: the database is asked before anything is copied.
    if (name == "huge.bin") fs::resize_file(src / ("x/" + name), std::uintmax_t{2} << 30);
    // Cleared each round, so the last reporter line comes from this walk.
    reporter.lines.clear();
    ProjectData project = ProjectBuilder()
                              .WebMediaBlock("Disk")
                              .InstallFiles(src / "x/*.*", "FALSE", "[APP]")
                              .Build();
    EXPECT_EQ(Walk(project), "Unable to compile MSI action install files");
    ASSERT_FALSE(reporter.lines.empty());
    const std::string prefix = "The database cannot hold \"" + (src / ("x/" + name)) + "\": ";
    EXPECT_TRUE(reporter.lines.back().starts_with(prefix)) << reporter.lines.back();
    EXPECT_GT(reporter.lines.back().size(), prefix.size()) << "no reason given";
  }
}

// Only the sub-folder holds a .txt, yet recursion enters it: the mask filters file names at every
// depth and does not filter folder names.
TEST_F(ScriptWalkTest, RecursionFindsFilesOnlySubFoldersHold) {
  WriteFile(src / "top/sub/x.txt");
  WriteFile(src / "top/y.dat");
  ProjectData project = ProjectBuilder()
                            .WebMediaBlock("Disk")
                            .InstallFiles(src / "top/*.txt", "TRUE", "[TARGETDIR]")
                            .Build();
  ASSERT_EQ(Walk(project), "");
  EXPECT_EQ(InstalledDestinations(), std::vector<std::string>{"[TARGETDIR]\\sub\\x.txt"});
}

// The list after | is split on semicolons, and the space before the quoted mask is dropped. The
// quotes let a mask hold a space. *.tmp also drops skip2.TMP, so exclusion matching ignores case.
TEST_F(ScriptWalkTest, ExclusionListWithQuotedMasksDropsMatchesEverywhere) {
  for (const char* name :
       {"keep.txt", "skip.tmp", "sub/keep2.txt", "sub/skip2.TMP", "sub/my file.txt"}) {
    WriteFile(src / name);
  }
  ProjectData project = ProjectBuilder()
                            .WebMediaBlock("Disk")
                            .InstallFiles(src / "*.*", "TRUE|*.tmp; \"*my file.txt\"", "[APP]")
                            .Build();
  ASSERT_EQ(Walk(project), "");
  const std::vector<std::string> expected{"[APP]\\keep.txt", "[APP]\\sub\\keep2.txt"};
  EXPECT_EQ(InstalledDestinations(), expected);
  EXPECT_FALSE(fs::exists(out / ("data/Disk/" + KeyOfLine(1) + "/skip.tmp")));
}

TEST_F(ScriptWalkTest, SubFolderDestinationsAndRecordsOfEveryFile) {
  WriteFile(src / "a.txt", "aa");
  WriteFile(src / "sub/b.txt", "bbb");
  WriteFile(src / "sub/deep/c.txt", "cccc");
  // The destination has a doubled backslash and a trailing one; the expected destinations show
  // both collapse to single separators.
  ProjectData project = ProjectBuilder()
                            .WebMediaBlock("Disk")
                            .InstallFiles(src / "*.*", "TRUE", "[INSTALLDIR]App\\\\Docs\\")
                            .Build();
  ASSERT_EQ(Walk(project), "");
  const std::string key = KeyOfLine(1);

  const std::vector<std::string> expected{"[INSTALLDIR]App\\Docs\\a.txt",
                                          "[INSTALLDIR]App\\Docs\\sub\\b.txt",
                                          "[INSTALLDIR]App\\Docs\\sub\\deep\\c.txt"};
  EXPECT_EQ(InstalledDestinations(), expected);
  std::map<std::string, std::string> folderBySource;
  // Payload entries are keyed by the name after the last backslash of storagePath. The storage
  // folder is the media, the line key and any sub-folders, each ended by a backslash.
  for (std::size_t i = 0; i < walk.PayloadCount(); ++i) {
    const PayloadEntry entry = walk.PayloadAt(i);
    folderBySource[entry.storagePath.substr(entry.storagePath.rfind('\\') + 1)] =
        entry.storageFolder;
  }
  EXPECT_EQ(folderBySource["a.txt"], "Disk\\" + key + "\\");
  EXPECT_EQ(folderBySource["c.txt"], "Disk\\" + key + "\\sub\\deep\\");
  EXPECT_EQ(ReadFile(out / ("data/Disk/" + key + "/sub/deep/c.txt")), "cccc");

  // Every installed file has a file reference and the line's feature, and its destination ends in
  // its source's file name.
  for (std::size_t i = 0; i < walk.InstalledFileCount(); ++i) {
    const InstalledFile file = walk.InstalledFileAt(i);
    EXPECT_FALSE(file.fileReference.empty());
    EXPECT_EQ(file.feature, "F" + key);
    EXPECT_EQ(fs::path(file.sourcePath).filename(),
              fs::path(file.destination.substr(file.destination.rfind('\\') + 1)));
  }

  // Each file became a File row with its size; the sub-folders became directories.
  std::map<std::string, std::string> sizeByName;
  std::set<std::string> componentsOfFiles;
  for (const auto& row : ExportTable(databasePath, "File")) {
    ASSERT_GE(row.size(), 5u);
    // Field 2 holds short and long name split by |. If no | were present, find would give npos,
    // and npos + 1 wraps to 0, so the whole field would be taken.
    const std::string longName = row[2].substr(row[2].find('|') + 1);
    sizeByName[longName] = row[3];
    componentsOfFiles.insert(row[1]);
  }
  EXPECT_EQ(sizeByName["a.txt"], "2");
  EXPECT_EQ(sizeByName["b.txt"], "3");
  EXPECT_EQ(sizeByName["c.txt"], "4");
  std::string directories;
  for (const auto& row : ExportTable(databasePath, "Directory")) directories += row.at(2) + "\n";
  EXPECT_NE(directories.find("deep"), std::string::npos) << directories;
  // One component per destination folder, each holding files.
  std::set<std::string> components;
  // The three destination folders, App\Docs, sub and sub\deep, give three components, exactly the
  // ones the File rows point to.
  for (const auto& row : ExportTable(databasePath, "Component")) components.insert(row.at(0));
  EXPECT_EQ(components, componentsOfFiles);
  EXPECT_EQ(components.size(), 3u);
}

// Versioned files carry the language of their version resource's first translation, as
// the installer expects; files without a version carry none.
TEST_F(ScriptWalkTest, VersionsAndLanguagesComeFromTheVersionResource) {
  WriteBytes(src / "app.exe", PeWithVersion(1, 2, 3, 4, 0x0407));
  WriteBytes(src / "neutral.dll", PeWithVersion(5, 0, 0, 1, 0x0000));
  WriteBytes(src / "nolang.dll", PeWithVersion(2, 0, 0, 0));
  WriteBytes(src / "zero.dll", PeWithVersion(0, 0, 0, 0, 0x0409));
  WriteFile(src / "readme.txt", "text");
  ProjectData project = ProjectBuilder()
                            .WebMediaBlock("Disk")
                            .InstallFiles(src / "*.*", "FALSE", "[TARGETDIR]")
                            .Build();
  ASSERT_EQ(Walk(project), "");
  std::map<std::string, std::pair<std::string, std::string>> versionAndLanguage;
  for (const auto& row : ExportTable(databasePath, "File")) {
    versionAndLanguage[row.at(2).substr(row[2].find('|') + 1)] = {row.at(4), row.at(5)};
  }
  using VL = std::pair<std::string, std::string>;
  // The language is written in decimal, so 0x0407 becomes 1031 and 0x0000 becomes 0. A version of
  // all zeros carries no language even when the resource has one.
  EXPECT_EQ(versionAndLanguage["app.exe"], VL("1.2.3.4", "1031"));
  EXPECT_EQ(versionAndLanguage["neutral.dll"], VL("5.0.0.1", "0"));
  EXPECT_EQ(versionAndLanguage["nolang.dll"], VL("2.0.0.0", ""));
  EXPECT_EQ(versionAndLanguage["zero.dll"], VL("0.0.0.0", ""));
  EXPECT_EQ(versionAndLanguage["readme.txt"], VL("0.0.0.0", ""));
}

TEST_F(ScriptWalkTest, CancelWhileCopyingStopsAfterTheCurrentFile) {
  for (const char* name : {"1.txt", "2.txt", "3.txt"}) WriteFile(src / name);
  ProjectData project = ProjectBuilder()
                            .WebMediaBlock("Disk")
                            .InstallFiles(src / "*.*", "FALSE", "[TARGETDIR]")
                            .Add("Create Folder", {"[TARGETDIR]after"})
                            .Build();
  // The reporter cancels at its second post, the one for the second copied file.
  reporter.cancelAtPost = 2;
  EXPECT_EQ(Walk(project), kAbortedByUser);
  ASSERT_EQ(reporter.lines.size(), 2u);
  // Files copied before the cancel stay; the one whose post said "cancelled" too.
  int copies = 0;
  for (const auto& entry : fs::recursive_directory_iterator(out / "data"))
    copies += entry.is_regular_file();
  // Both copies stay on disk, but only the first is recorded as installed, and the third file was
  // never copied.
  EXPECT_EQ(copies, 2);
  EXPECT_EQ(walk.InstalledFileCount(), 1u);
  EXPECT_EQ(KeyOfLine(2), "");  // the walk never reached the next line
}

TEST_F(ScriptWalkTest, AbortFlagDuringTheFilesEndsTheBuild) {
  for (const char* name : {"1.txt", "2.txt"}) WriteFile(src / name);
  ProjectData project = ProjectBuilder()
                            .WebMediaBlock("Disk")
                            .InstallFiles(src / "*.*", "FALSE", "[TARGETDIR]")
                            .Build();
  // The first post sets the abort flag, so the walk stops before a second file is reported.
  reporter.onPost = [&](const std::string&) { reporter.abort = true; };
  EXPECT_EQ(Walk(project), kAbortedByUser);
  EXPECT_EQ(reporter.lines.size(), 1u);
}

TEST_F(ScriptWalkTest, SourceThatVanishesBeforeItsTurnFailsClearly) {
  for (const char* name : {"1.txt", "2.txt", "3.txt"}) WriteFile(src / name);
  ProjectData project = ProjectBuilder()
                            .WebMediaBlock("Disk")
                            .InstallFiles(src / "*.*", "FALSE", "[TARGETDIR]")
                            .Build();
  std::string firstCopied;
  // After the first copy is reported, every other source is deleted, so the walk's next open
  // fails. The post line is "Copied file " followed by the source path.
  reporter.onPost = [&](const std::string& line) {
    firstCopied = line.substr(std::string("Copied file ").size());
    for (const auto& entry : fs::directory_iterator(src.Path())) {
      if (entry.path() != firstCopied) fs::remove(entry.path());
    }
  };
  const std::string error = Walk(project);
  EXPECT_EQ(error.rfind("Cannot open file \"" + src.Path(), 0), 0u) << error;
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  // The copy made before the failure stays in the line's keyed folder.
  EXPECT_EQ(ReadFile(out / ("data/Disk/" + KeyOfLine(1) + "/" +
                            fs::path(firstCopied).filename().string())),
            "x");
}

TEST_F(ScriptWalkTest, PluginLinesGoToTheHookAndMayNeedMedia) {
  // The four plug-in lists are parallel: index i of each describes one plug-in, so every
  // registration adds an entry to all four.
  plugins.PlugInLibraries.Add("/opt/plugins/libzip.so");
  plugins.PlugInActions.Add("My Action");
  plugins.PlugInScripts.Add("");
  plugins.PlugInExecutes.Add("");
  FakePluginHook fake;
  fake.needsMedia = true;

  // "my action" matches the registered "My Action" though the case differs.
  ProjectData early = ProjectBuilder().Add("my action", {"first"}).Build();
  EXPECT_EQ(Walk(early), "");  // without a hook nothing is asked, so nothing is needed
  EXPECT_EQ(early.scriptMedia.At(0), "");

  hook = &fake;
  // The hook now reports that the line needs media, and no block comes before it.
  EXPECT_EQ(Walk(early), kMediaRequired);

  ProjectData project = ProjectBuilder().WebMediaBlock("Disk1").Add("my action", {"first"}).Build();
  ASSERT_EQ(Walk(project, false), "");
  EXPECT_EQ(project.scriptMedia.At(1), "Disk1\\");
  // The first call came from the failing walk just above: the hook was asked before the media rule
  // ended that walk.
  ASSERT_EQ(fake.calls.size(), 2u);
  EXPECT_EQ(fake.calls[1].library, "/opt/plugins/libzip.so");
  EXPECT_EQ(fake.calls[1].firstField, "first");
  // The data folder is the block's media folder under data plus the library's file name, and it
  // already exists when the hook is called.
  EXPECT_EQ(fake.calls[1].dataFolder, out / "data/Disk1/libzip.so/");
  EXPECT_TRUE(fs::is_directory(fake.calls[1].dataFolder));
  // The report uses the command as written in the script line, not as registered.
  EXPECT_EQ(reporter.lines.back(), "Built plug-in action my action");
}

TEST_F(ScriptWalkTest, TheFirstRegistrationWhoseActionMatchesTheCommandHandlesIt) {
  for (const auto& [library, action] :
       std::vector<std::pair<std::string, std::string>>{{"/p/libnoaction.so", ""},
                                                        {"/p/libfirst.so", "My Action"},
                                                        {"/p/libsecond.so", "my action"}}) {
    plugins.PlugInLibraries.Add(library);
    plugins.PlugInActions.Add(action);
    plugins.PlugInScripts.Add("");
    plugins.PlugInExecutes.Add("");
  }
  FakePluginHook fake;
  hook = &fake;
  ProjectData project = ProjectBuilder()
                            .Add("MY ACTION", {"a"})
                            .Add("my action", {"b"})
                            .Add("", {"c"})  // an empty action takes an empty command
                            .Add("My Actions", {"d"})
                            .Build();
  ASSERT_EQ(Walk(project), "");
  // "MY ACTION" and "my action" both go to libfirst.so, the first registration whose action
  // matches without regard to case, so libsecond.so is never asked. "My Actions" matches no
  // action, which gives three calls in all.
  ASSERT_EQ(fake.calls.size(), 3u);
  EXPECT_EQ(fake.calls[0].library, "/p/libfirst.so");
  EXPECT_EQ(fake.calls[1].library, "/p/libfirst.so");
  EXPECT_EQ(fake.calls[2].library, "/p/libnoaction.so");
  EXPECT_EQ(fake.calls[2].firstField, "c");
  // With no block before the line, the data folder has no media part.
  EXPECT_EQ(fake.calls[2].dataFolder, out / "data/libnoaction.so/");
}

// The real extension library with the test plug-in: the needs-media byte is cleared
// before every line, and the media rule holds in every build type.
TEST_F(ScriptWalkTest, ARealPlugInAsksForMediaLineByLine) {
  plugins.PlugInLibraries.Add(ZIV_TEST_PLUGIN);
  plugins.PlugInActions.Add("Test Action");
  plugins.PlugInScripts.Add("");
  plugins.PlugInExecutes.Add("");
  ExtensionLibraryHook extensionLibrary;
  hook = &extensionLibrary;
  const std::string pluginName = fs::path(ZIV_TEST_PLUGIN).filename().string();

  for (const bool notWeb : {true, false}) {
    ProjectData project = ProjectBuilder()
                              .WebMediaBlock("Disk1")
                              .Add("Test Action", {"media"})
                              .Add("test action", {"keep"})
                              .Build();
    ASSERT_EQ(Walk(project, notWeb), "");
    // The "media" line gets Disk1. The "keep" line right after it stays empty even though the line
    // before asked for media.
    EXPECT_EQ(project.scriptMedia.At(1), "Disk1\\");
    EXPECT_EQ(project.scriptMedia.At(2), "");
    EXPECT_EQ(ReadFile(out / ("data/Disk1/" + pluginName + "/args.txt")), "1 0 keep\n");

    ProjectData early = ProjectBuilder().Add("Test Action", {"media"}).Build();
    EXPECT_EQ(Walk(early, notWeb), kMediaRequired);
  }

  ProjectData failing = ProjectBuilder().Add("Test Action", {"fail"}).Build();
  // A failing plug-in is named with its code. A library that cannot load is named by its path,
  // with a reason after it, so only the start of that message is compared.
  EXPECT_EQ(Walk(failing), std::string("The plug-in ") + ZIV_TEST_PLUGIN + " failed with code 7");
  plugins.PlugInLibraries.At(0) = out / "gone.so";
  EXPECT_EQ(Walk(failing).rfind("The plug-in library " + out / "gone.so" + " cannot be loaded", 0),
            0u);
}

// A plug-in registered for "install files" handles every Install Files line, while the takeover is
// reported only once.
TEST_F(ScriptWalkTest, APlugInThatTakesOverABuiltInCommandIsNamedOnce) {
  plugins.PlugInLibraries.Add("/opt/plugins/libfiles.so");
  plugins.PlugInActions.Add("install files");
  plugins.PlugInScripts.Add("");
  plugins.PlugInExecutes.Add("");
  FakePluginHook fake;
  hook = &fake;
  ProjectData project = ProjectBuilder()
                            .WebMediaBlock("Disk")
                            .InstallFiles(src / "*.txt", "FALSE", "[TARGETDIR]")
                            .InstallFiles(src / "*.dat", "FALSE", "[TARGETDIR]")
                            .Build();
  ASSERT_EQ(Walk(project), "");
  // No .txt or .dat file exists, so the built-in command would have failed with a no-match error;
  // the walk's success shows the hook took both lines.
  EXPECT_EQ(fake.calls.size(), 2u);
  EXPECT_EQ(std::count(reporter.lines.begin(), reporter.lines.end(),
                       "The plug-in /opt/plugins/libfiles.so takes over the built-in command "
                       "Install Files"),
            1);
}

TEST_F(ScriptWalkTest, AParameterBlockThatEndsTooEarlyNamesItsLine) {
  WriteFile(src / "a.txt");
  ProjectData project = ProjectBuilder()
                            .WebMediaBlock("Disk")
                            .Add("Install Files", {src / "*.txt", "FALSE", "[TARGETDIR]", "FALSE",
                                                   "FALSE", "FALSE", "FALSE"})
                            .Build();
  // Field 8 of the block that starts at position 4 of the parameter list.
  EXPECT_EQ(Walk(project),
            "List index out of bounds (12) reading script line 2 (Install Files, key KEY1)");
}

TEST_F(ScriptWalkTest, TheBuildFolderInsideThePayloadIsNotPacked) {
  WriteFile(src / "app.exe");
  WriteFile(src / "Release/Uncompressed/app.msi");
  WriteFile(src / "Release/Uncompressed/data/app.exe");
  WriteFile(src / "Release/Other/keep.txt");
  buildFolder = src / "Release/Uncompressed/";
  ProjectData project = ProjectBuilder()
                            .WebMediaBlock("Disk")
                            .InstallFiles(src / "*.*", "TRUE", "[TARGETDIR]")
                            .Build();
  // Everything under the build folder is skipped, while its sibling Release/Other is packed, and
  // the sub-folder's file comes before the folder's own file.
  ASSERT_EQ(Walk(project), "");
  EXPECT_EQ(
      InstalledDestinations(),
      (std::vector<std::string>{"[TARGETDIR]\\Release\\Other\\keep.txt", "[TARGETDIR]\\app.exe"}));
}

TEST_F(ScriptWalkTest, APayloadCopyOnAFullDiskLogsTheReasonBeforeTheError) {
  WriteFile(src / "one/a.txt", "payload");
  ProjectData project = ProjectBuilder()
                            .WebMediaBlock("Disk")
                            .InstallFiles(src / "one/*.*", "FALSE", "[TARGETDIR]")
                            .Build();
  ASSERT_EQ(Walk(project), "");
  const std::string target = out.Path() + "data/Disk/" + KeyOfLine(1) + "/a.txt";
  ASSERT_TRUE(fs::exists(target));
  // Writes to /dev/full fail as on a full disk; the next walk copies to the same place.
  fs::remove(target);
  fs::create_symlink("/dev/full", target);
  reporter.lines.clear();
  EXPECT_EQ(Walk(project), "Unable to copy file to " + target);
  ASSERT_FALSE(reporter.lines.empty());
  // The reporter receives the system's reason for the failed write, while the walk's error names
  // only the target.
  EXPECT_EQ(reporter.lines.back(), "Cannot write \"" + target + "\". No space left on device");
}

TEST_F(ScriptWalkTest, AFileNameOutsideAsciiReachesTheFileTable) {
  WriteFile(src /
                "\xC3\x9C"
                "bersicht.txt",
            "overview");  // "Übersicht.txt", as Linux names it
  ProjectData project = ProjectBuilder()
                            .WebMediaBlock("Disk")
                            .InstallFiles(src / "*.txt", "FALSE", "[TARGETDIR]")
                            .Build();
  ASSERT_EQ(Walk(project), "");
  const auto files = ExportTable(databasePath, "File");
  ASSERT_EQ(files.size(), 1u);
  ASSERT_GE(files[0].size(), 3u);
  // The long name after | keeps the source name's UTF-8 bytes unchanged.
  EXPECT_TRUE(
      files[0][2].ends_with("|\xC3\x9C"
                            "bersicht.txt"))
      << files[0][2];
}

}  // namespace
}  // namespace ziv
