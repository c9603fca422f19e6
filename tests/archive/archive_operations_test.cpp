/*
 * Runs ArchiveCreate, ArchiveList and ArchiveExtract against the 7-Zip program on a scratch folder
 * tree, and checks the results with 7-Zip's own listing and extraction. The fixture writes the
 * source files in SetUp and rebuilds their expected contents in Expected; Masks and Files are the
 * two ways of naming inputs. A parameterized test checks each compression level with and without a
 * password. The other tests cover mask matching, failure texts, cancelling from the progress
 * callback, keeping the password off command lines, wrong passwords, missing archives, overwriting
 * and a missing program.
 */
#include "archive/archive_operations.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "archive/compression_switches.h"
#include "archive/test_support.h"

namespace ziv {
namespace {

using testing::FilesBelow;
using testing::TempFolder;
using testing::WriteFile;
using Contents = std::map<std::string, std::string>;

// Splits 7-Zip's Method field at whitespace into one word per coder.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// "LZMA:*" matches any dictionary size: 7-Zip shrinks the dictionary to the data it
// holds, so small fixtures never show the size the switches ask for.
bool WordMatches(const std::string& word, const std::string& pattern) {
  // Without a trailing star the word must equal the pattern, as it must for Copy, BCJ or BCJ2.
  if (pattern.ends_with('*')) return word.starts_with(pattern.substr(0, pattern.size() - 1));
  return word == pattern;
}

class ArchiveOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::IsolateRegistry();
    // tool_ holds the bytes of a real executable when /usr/bin/true can be read, and otherwise
    // 20000 random bytes behind MZ; Expected returns tool_ itself, so either source works.
    tool_ = testing::ReadFile("/usr/bin/true");
    if (tool_.empty()) tool_ = "MZ" + testing::RandomBytes(20000, 5);
    // Expected calls the same generators with the same arguments, so these files are compared
    // against regenerated bytes.
    WriteFile(scratch_ / "src/readme.txt", testing::TextBytes(60000, 1));
    WriteFile(scratch_ / "src/payload.bin", testing::RandomBytes(40000, 2));
    WriteFile(scratch_ / "src/bin/tool.exe", tool_);
    // The empty file appears in the listing with Size 0, which the level test skips when checking
    // methods.
    WriteFile(scratch_ / "src/bin/empty.dat", "");
    WriteFile(scratch_ / "src/docs/deep/notes.txt", testing::TextBytes(3000, 3));
    WriteFile(scratch_ / "extra/setup.ini", "[setup]\r\nname=demo\r\n");
    WriteFile(scratch_ / "extra2/app.msi", testing::RandomBytes(5000, 4));
  }

  // What the fixture's masks and files put into an archive.
  Contents Expected() const {
    // Files under src keep their path below src; the two loose files land at the archive root
    // under their own names.
    return {{"readme.txt", testing::TextBytes(60000, 1)},
            {"payload.bin", testing::RandomBytes(40000, 2)},
            {"bin/tool.exe", tool_},
            {"bin/empty.dat", ""},
            {"docs/deep/notes.txt", testing::TextBytes(3000, 3)},
            {"setup.ini", "[setup]\r\nname=demo\r\n"},
            {"app.msi", testing::RandomBytes(5000, 4)}};
  }
  // The mask as the build writes it: a folder, a backslash and "*.*".
  std::vector<std::string> Masks() const { return {scratch_ / "src\\*.*"}; }
  std::vector<std::string> Files() const {
    // One path uses a slash and the other a backslash before the file name; both must come out at
    // the root.
    return {scratch_ / "extra/setup.ini", scratch_ / "extra2\\app.msi"};
  }

  TempFolder scratch_;
  std::string tool_;
};

struct LevelCase {
  std::string level;
  std::string password;
  std::vector<std::string> methods;  // per item, before the encryption method
  // Solid archives are also expected to have an encoded header.
  bool solid;
};

class EveryLevel : public ArchiveOperations, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(EveryLevel, CreatesWhatTheSwitchesAskForAndGivesTheFilesBack) {
  const LevelCase& c = GetParam();
  const std::string archive = scratch_ / "out/setup.7zip";
  std::filesystem::create_directories(scratch_ / "out");
  std::vector<int64_t> totals;
  std::vector<std::string> items;
  const ArchiveResult created = ArchiveCreate(
      archive, c.password, CompressionSwitches(c.level),
      [&](const std::string& item, int64_t done, int64_t total) {
        items.push_back(item);
        totals.push_back(total);
        EXPECT_FALSE(item.empty());
        EXPECT_LE(done, total);
        return true;
      },
      Masks(), Files());
  ASSERT_TRUE(created.success) << created.errorText;
  EXPECT_EQ(created.errorText, "");
  ASSERT_FALSE(totals.empty());
  int64_t inputBytes = 0;
  for (const auto& [path, content] : Expected()) inputBytes += static_cast<int64_t>(content.size());
  // The last total must equal the input size: 60000 + 40000 + tool_ + 0 + 3000 + 20 + 5000 bytes,
  // which is 108020 plus the size of tool_.
  EXPECT_EQ(totals.back(), inputBytes);

  // 7-Zip itself is the judge of entries, methods, solidity and header compression.
  const auto listing = testing::TechnicalListing(archive, c.password);
  std::set<std::string> paths;
  for (const auto& item : listing) {
    paths.insert(item.at("Path"));
    if (item.at("Size") == "0") continue;  // folders and empty files carry no method
    const std::vector<std::string> words = Split(item.at("Method"));
    // Encryption adds one AES coder per packed stream (four behind BCJ2).
    ASSERT_GE(words.size(), c.methods.size() + (c.password.empty() ? 0 : 1)) << item.at("Method");
    if (c.password.empty()) {
      // Without a password the word count must match the expected coder chain exactly.
      ASSERT_EQ(words.size(), c.methods.size()) << item.at("Method");
    }
    // Words past the expected coders must all be AES coders.
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (i < c.methods.size()) {
        EXPECT_TRUE(WordMatches(words[i], c.methods[i])) << item.at("Method");
      } else {
        EXPECT_TRUE(words[i].starts_with("7zAES")) << item.at("Method");
      }
    }
    EXPECT_EQ(item.at("Encrypted"), c.password.empty() ? "-" : "+");
  }
  // The folder entries bin, docs and docs/deep appear in the listing alongside the files.
  EXPECT_EQ(paths, (std::set<std::string>{"readme.txt", "payload.bin", "bin", "bin/tool.exe",
                                          "bin/empty.dat", "docs", "docs/deep",
                                          "docs/deep/notes.txt", "setup.ini", "app.msi"}));
  EXPECT_EQ(testing::ArchiveProperties(archive)["Solid"], c.solid ? "+" : "-");
  // Solidity and the encoded header go together in every case of the table: levels 3, 4 and best
  // have both.
  EXPECT_EQ(testing::HeaderIsEncoded(archive), c.solid);

  // 7-Zip's own extraction, with full paths (x) and yes to every prompt (-y), must give back
  // exactly the input files.
  std::vector<std::string> unpack = {"x", "-y", "-o" + scratch_ / "by7zz"};
  if (!c.password.empty()) unpack.push_back("-p" + c.password);
  unpack.push_back(archive);
  ASSERT_EQ(testing::RunSevenZipProgram(unpack).exitCode, 0);
  EXPECT_EQ(FilesBelow(scratch_ / "by7zz"), Expected());

  const ArchiveListResult listed = ArchiveList(archive, c.password);
  ASSERT_TRUE(listed.success) << listed.errorText;
  // ArchiveList must name the same items, folders included, that the technical listing showed.
  EXPECT_EQ(std::set<std::string>(listed.items.begin(), listed.items.end()), paths);

  const ArchiveResult extracted =
      ArchiveExtract(archive, c.password, scratch_ / "ours\\", {}, true, true, nullptr);
  ASSERT_TRUE(extracted.success) << extracted.errorText;
  EXPECT_EQ(FilesBelow(scratch_ / "ours"), Expected());
}

// Each case pairs a level text with a password and the expected coder words; the text best is
// expected to give the same coder chain and solidity as level 4.
INSTANTIATE_TEST_SUITE_P(
    Levels, EveryLevel,
    ::testing::Values(LevelCase{"0", "", {"Copy"}, false}, LevelCase{"1", "", {"LZMA:*"}, false},
                      LevelCase{"2", "", {"LZMA:*"}, false},
                      LevelCase{"3", "", {"BCJ", "LZMA:*"}, true},
                      LevelCase{"4", "", {"BCJ2", "LZMA:*", "LZMA:*", "LZMA:*"}, true},
                      LevelCase{"0", "pass word", {"Copy"}, false},
                      LevelCase{"1", "pass word", {"LZMA:*"}, false},
                      LevelCase{"2", "pass word", {"LZMA:*"}, false},
                      LevelCase{"3", "pass word", {"BCJ", "LZMA:*"}, true},
                      LevelCase{"best", "pass word", {"BCJ2", "LZMA:*", "LZMA:*", "LZMA:*"}, true}),
    [](const ::testing::TestParamInfo<LevelCase>& info) {
      // This gives names such as Level3WithPassword; the suffix keeps the two runs of each level
      // apart, and the last case becomes LevelbestWithPassword.
      return "Level" + info.param.level + (info.param.password.empty() ? "" : "WithPassword");
    });

// A folder mask also matches in subfolders, so notes.txt under docs/deep is found, and no folder
// entries are listed for this mask.
TEST_F(ArchiveOperations, FolderMasksAreRecursiveAndOnlyTheFirstWildcardDotIsShortened) {
  const std::string archive = scratch_ / "m.7z";
  const std::vector<std::string> txt = {scratch_ / "src\\*.txt"};
  ASSERT_TRUE(ArchiveCreate(archive, "", CompressionSwitches("0"), nullptr, txt, {}).success);
  EXPECT_EQ(ArchiveList(archive, "").items,
            (std::vector<std::string>{"docs/deep/notes.txt", "readme.txt"}));

  // "*.*-*.*" becomes "*-*.*": a dash, then a dot. Shortening both would take "a-b" too,
  // shortening none would need a dot before the dash.
  WriteFile(scratch_ / "dash/a-b.c", "1");
  WriteFile(scratch_ / "dash/a-b", "2");
  WriteFile(scratch_ / "dash/x.y-z.w", "3");
  const std::vector<std::string> dashed = {scratch_ / "dash\\*.*-*.*"};
  ASSERT_TRUE(ArchiveCreate(archive, "", CompressionSwitches("0"), nullptr, dashed, {}).success);
  const auto items = ArchiveList(archive, "").items;
  EXPECT_EQ(std::set<std::string>(items.begin(), items.end()),
            (std::set<std::string>{"a-b.c", "x.y-z.w"}));
}

TEST_F(ArchiveOperations, FailuresLeaveNoArchiveAndSayWhy) {
  const std::string archive = scratch_ / "f.7z";
  struct Case {
    std::vector<std::string> masks;
    std::vector<std::string> files;
    std::string text;
  };
  // One missing file, one mask under a missing folder, and no inputs at all each map to their
  // table texts.
  const Case cases[] = {
      {{}, {scratch_ / "extra/gone.ini"}, "File open error"},
      {{scratch_ / "nowhere\\*.*"}, {}, "Illegal path used in a wildcard expression"},
      {{}, {}, "Empty file specification path"},
  };
  for (const Case& c : cases) {
    const ArchiveResult result =
        ArchiveCreate(archive, "", CompressionSwitches("2"), nullptr, c.masks, c.files);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.errorText, c.text);
    // A failed create must not leave a partial archive behind.
    EXPECT_FALSE(std::filesystem::exists(archive));
  }
  // An exception thrown from the callback ends the create, with the exception's message as
  // errorText and no archive left.
  const ArchiveResult thrown = ArchiveCreate(
      archive, "", CompressionSwitches("2"),
      [](const std::string&, int64_t, int64_t) -> bool { throw std::runtime_error("no room"); },
      Masks(), {});
  EXPECT_EQ(thrown.errorText, "no room");
  EXPECT_FALSE(std::filesystem::exists(archive));
}

TEST_F(ArchiveOperations, CancelFromTheCallbackEndsSevenZipAndReportsOperationCancelled) {
  // Four MiB of random data at level 4 with a password gives 7-Zip enough work that it is still
  // running when the first callback looks for it.
  WriteFile(scratch_ / "big/random.bin", testing::RandomBytes(4 << 20, 7));
  const std::vector<std::string> masks = {scratch_ / "big\\*.*"};
  const std::string archive = scratch_ / "out/c.7z";
  std::filesystem::create_directories(scratch_ / "out");

  std::vector<pid_t> running;
  // Records the 7-Zip children seen at the callback, then returns false so the first call already
  // cancels.
  auto cancelAtOnce = [&](const std::string&, int64_t, int64_t) {
    running = testing::SevenZipChildren();
    return false;
  };
  const ArchiveResult created =
      ArchiveCreate(archive, "pw", CompressionSwitches("4"), cancelAtOnce, masks, {});
  EXPECT_FALSE(created.success);
  EXPECT_EQ(created.errorText, "Operation cancelled");
  ASSERT_EQ(running.size(), 1u) << "the cancel must reach a running 7-Zip";
  // Signal 0 only probes whether the process exists; -1 here means it has ended.
  EXPECT_EQ(::kill(running[0], 0), -1);
  EXPECT_TRUE(testing::SevenZipChildren().empty());
  EXPECT_TRUE(std::filesystem::is_empty(scratch_ / "out")) << "no partial archive";

  // A second, unencrypted level-0 archive serves the extraction half; running is cleared so the
  // checks see only the extract call's children.
  ASSERT_TRUE(ArchiveCreate(archive, "", CompressionSwitches("0"), nullptr, masks, {}).success);
  running.clear();
  const ArchiveResult extracted =
      ArchiveExtract(archive, "", scratch_ / "unpacked/", {}, true, true, cancelAtOnce);
  EXPECT_FALSE(extracted.success);
  EXPECT_EQ(extracted.errorText, "Operation cancelled");
  ASSERT_EQ(running.size(), 1u);
  EXPECT_EQ(::kill(running[0], 0), -1);
  EXPECT_TRUE(testing::SevenZipChildren().empty());
}

TEST_F(ArchiveOperations, ThePasswordNeverShowsInAnyCommandLine) {
  // The password is a text that cannot turn up by chance in any other argument or environment.
  const std::string password = "Zq7-never-on-a-command-line";
  // Enough work that 7-Zip is still running when the callbacks look at it.
  WriteFile(scratch_ / "src/large.bin", testing::RandomBytes(3 << 20, 11));
  int sightings = 0;
  int leaks = 0;
  auto watch = [&](const std::string&, int64_t, int64_t) {
    // Each live 7-Zip child's arguments and environment are read from /proc; a sighting counts
    // only while its arguments can still be read.
    for (pid_t pid : testing::SevenZipChildren()) {
      const std::string proc = "/proc/" + std::to_string(pid);
      const std::string arguments = testing::ReadFile(proc + "/cmdline");
      if (arguments.empty()) continue;  // already ended, nothing left to look at
      ++sightings;
      if (testing::ReadFile(proc + "/environ").find(password) != std::string::npos) ++leaks;
    }
    // Every text that AllCommandLines returns is also searched for the password.
    for (const std::string& line : testing::AllCommandLines()) {
      if (line.find(password) != std::string::npos) ++leaks;
    }
    return true;
  };
  const std::string archive = scratch_ / "secret.7z";
  ASSERT_TRUE(
      ArchiveCreate(archive, password, CompressionSwitches("1"), watch, Masks(), Files()).success);
  const ArchiveResult extracted =
      ArchiveExtract(archive, password, scratch_ / "open/", {}, true, true, watch);
  ASSERT_TRUE(extracted.success) << extracted.errorText;
  // A sighting count above zero shows the callbacks saw 7-Zip running, so zero leaks is a real
  // result.
  EXPECT_GT(sightings, 0);
  EXPECT_EQ(leaks, 0);
  Contents expected = Expected();
  // large.bin was written under src, so the mask puts it at the archive root.
  expected["large.bin"] = testing::RandomBytes(3 << 20, 11);
  EXPECT_EQ(FilesBelow(scratch_ / "open"), expected);
}

TEST_F(ArchiveOperations, ExtractWithoutTheRightPasswordSaysToCheckIt) {
  const std::string archive = scratch_ / "locked.7z";
  ASSERT_TRUE(
      ArchiveCreate(archive, "right", CompressionSwitches("3"), nullptr, Masks(), {}).success);
  // A wrong password and an empty one must both give the data-error text.
  for (const std::string password : {"wrong", ""}) {
    const ArchiveResult result =
        ArchiveExtract(archive, password, scratch_ / "x/", {}, true, true, nullptr);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.errorText, "Data error: check your password and try again") << password;
  }
}

TEST_F(ArchiveOperations, MissingOrForeignArchivesGiveTheTableTexts) {
  WriteFile(scratch_ / "notes.7z", "this is no archive");
  EXPECT_EQ(ArchiveList(scratch_ / "absent.7z", "").errorText, "The archive file was not found");
  EXPECT_EQ(ArchiveExtract(scratch_ / "absent.7z", "", scratch_ / "x/", {}, true, true, nullptr)
                .errorText,
            "The archive file was not found");
  EXPECT_EQ(ArchiveList(scratch_ / "notes.7z", "").errorText,
            "The archive cannot be opened: unsupported archive or incorrect password");
  // Named items skip the listing, so the failure comes from extraction's own table.
  const std::vector<std::string> names = {"readme.txt"};
  EXPECT_EQ(ArchiveExtract(scratch_ / "notes.7z", "", scratch_ / "x/", names, true, true, nullptr)
                .errorText,
            "The archive cannot be opened: unsupported archive or incorrect password or archive "
            "plugin missing");
}

TEST_F(ArchiveOperations, UnattendedOverwriteReplacesExistingFilesOtherwiseTheyStay) {
  const std::string archive = scratch_ / "o.7z";
  // Only the two loose files go in, so setup.ini and app.msi sit at the root.
  ASSERT_TRUE(ArchiveCreate(archive, "", CompressionSwitches("2"), nullptr, {}, Files()).success);
  for (bool overwrite : {false, true}) {
    const std::string target = scratch_ / (overwrite ? "replace/" : "keep/");
    WriteFile(target + "setup.ini", "mine");
    // With overwrite off, the existing setup.ini keeps its text, while app.msi, which was absent
    // before, is still extracted.
    ASSERT_TRUE(ArchiveExtract(archive, "", target, {}, overwrite, true, nullptr).success);
    EXPECT_EQ(testing::ReadFile(target + "setup.ini"),
              overwrite ? "[setup]\r\nname=demo\r\n" : "mine");
    EXPECT_EQ(testing::ReadFile(target + "app.msi"), testing::RandomBytes(5000, 4));
  }
}

TEST_F(ArchiveOperations, WithoutSevenZipEveryCallNamesTheProgramAndItsPackage) {
  const std::string archive = scratch_ / "a.7z";
  // The archive is created while 7zz can still be found, so list and extract have a real archive
  // to fail on.
  ASSERT_TRUE(ArchiveCreate(archive, "", CompressionSwitches("0"), nullptr, {}, Files()).success);
  // For this scope PATH points at an empty folder, so the program cannot be found.
  testing::ScopedEnvironment path("PATH", scratch_ / "empty");
  const std::string results[] = {
      ArchiveCreate(scratch_ / "b.7z", "", CompressionSwitches("0"), nullptr, {}, Files())
          .errorText,
      ArchiveList(archive, "").errorText,
      ArchiveExtract(archive, "", scratch_ / "x/", {}, true, true, nullptr).errorText,
  };
  for (const std::string& text : results) {
    EXPECT_NE(text.find("\"7zz\""), std::string::npos) << text;
    EXPECT_NE(text.find("Debian package \"7zip\""), std::string::npos) << text;
  }
  // Create must prefix its message with the handler-not-installed text, and list with its general
  // failure text; the extract prefix is not checked.
  EXPECT_TRUE(results[0].starts_with("Archive handler not installed: "));
  EXPECT_TRUE(results[1].starts_with("General failure opening archive: "));
}

}  // namespace
}  // namespace ziv
