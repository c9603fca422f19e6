// The library's C interface against the real 7-Zip program.
#include "libs/sevenzip/sevenzip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "archive/test_support.h"

namespace {

using ziv::testing::ReadFile;
using ziv::testing::TempFolder;
using ziv::testing::WriteFile;

// Single-threaded and stored with the Copy method, so item bytes sit unchanged after 7z's 32-byte
// signature header. The corruption tests rely on this to hit known offsets.
const char* const kStored = "-mmt=off -m0=Copy";

// Keeps the strings and a parallel array of their C pointers for VelItemList. The pointers point
// into texts, so an Items must outlive every record taken from it.
struct Items {
  explicit Items(std::vector<std::string> entries) : texts(std::move(entries)) {
    for (const std::string& t : texts) pointers.push_back(t.c_str());
  }
  // An empty list goes out as a null array with count 0, the same as kNoItems.
  VelItemList Record() const {
    return {pointers.empty() ? nullptr : pointers.data(), static_cast<int32_t>(pointers.size())};
  }
  std::vector<std::string> texts;
  std::vector<const char*> pointers;
};

const VelItemList kNoItems{nullptr, 0};

// What the callbacks saw, for the test that runs them.
struct Seen {
  std::vector<std::string> items;
  std::vector<int64_t> done;
  std::set<int64_t> totals;
  std::set<int32_t> itemTotals;
  int32_t maxItemsDone = 0;
  std::vector<std::string> overwriteAsked;
  int32_t overwriteAnswer = VEL_OVERWRITE_SKIP;
  const char* password = nullptr;
  int passwordCalls = 0;
} seen;

int32_t RecordProgress(const char* item, int64_t done, int64_t total) {
  // Adds an item name only when it differs from the last one recorded, so repeated progress for
  // one item gives one entry. Empty names are skipped.
  if (*item != '\0' && (seen.items.empty() || seen.items.back() != item))
    seen.items.push_back(item);
  seen.done.push_back(done);
  seen.totals.insert(total);
  return 1;
}

int32_t RecordCounts(int32_t done, int32_t total) {
  seen.maxItemsDone = std::max(seen.maxItemsDone, done);
  seen.itemTotals.insert(total);
  return 1;
}

// Records which path was asked about and gives back whatever answer the test set beforehand.
int32_t AnswerOverwrite(const char* path) {
  seen.overwriteAsked.push_back(path);
  return seen.overwriteAnswer;
}

// Counts every call. With no password set it returns 0; otherwise it copies the password into the
// caller's buffer, cut to size - 1 characters by snprintf, and returns 1.
int32_t AnswerPassword(char* buffer, int32_t size) {
  ++seen.passwordCalls;
  if (seen.password == nullptr) return 0;
  std::snprintf(buffer, static_cast<std::size_t>(size), "%s", seen.password);
  return 1;
}

class SevenZipLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    ziv::testing::IsolateRegistry();
    seen = Seen{};
    // Inputs are 40000 + 30000 + 0 bytes under in/, plus single.txt holding the 11 bytes of
    // "single file". Adding everything therefore totals 70011 bytes in 4 files.
    WriteFile(scratch_ / "in/readme.txt", ziv::testing::TextBytes(40000, 1));
    WriteFile(scratch_ / "in/sub/data.bin", ziv::testing::RandomBytes(30000, 2));
    WriteFile(scratch_ / "in/sub/deep/empty.txt", "");
    WriteFile(scratch_ / "other/single.txt", "single file");
  }

  // Creates a new 7z archive from masks and files with the recording callbacks. A failure is
  // reported with code and detail, but the path is still returned so the test carries on.
  std::string Create(const std::string& name, const std::vector<std::string>& masks,
                     const std::vector<std::string>& files, const char* switches = kStored,
                     const char* password = "") {
    const std::string archive = scratch_ / name;
    const Items m(masks);
    const Items f(files);
    const int32_t ok =
        CreateArchive(archive.c_str(), VEL_CREATE_NEW, m.Record(), f.Record(), VEL_FORMAT_7Z,
                      switches, password, RecordProgress, RecordCounts, 0);
    EXPECT_NE(ok, 0) << GetLastArchiveError() << " " << GetLastArchiveErrorDetail();
    return archive;
  }

  TempFolder scratch_;
};

TEST_F(SevenZipLibrary, CreateReportsItemsAndTotalsAndListingDescribesEveryItem) {
  const std::string archive = Create("a.7z", {scratch_ / "in/*"}, {scratch_ / "other/single.txt"});
  EXPECT_EQ(GetLastArchiveError(), 0);
  // 70011 is both files under in/, the empty one and single.txt. Bytes done must never go
  // backwards or beyond that total.
  EXPECT_EQ(seen.totals.count(40000 + 30000 + 11), 1u);
  EXPECT_TRUE(std::is_sorted(seen.done.begin(), seen.done.end()));
  EXPECT_LE(seen.done.back(), 40000 + 30000 + 11);
  // Four files are counted; the folders sub and sub/deep are not.
  EXPECT_EQ(seen.itemTotals.count(4), 1u);
  EXPECT_NE(std::find(seen.items.begin(), seen.items.end(), "sub/data.bin"), seen.items.end());

  VelListEntry* entries = nullptr;
  int32_t count = -1;
  const intptr_t handle =
      OpenListArchive(archive.c_str(), VEL_FORMAT_DEFAULT, nullptr, 0, 0, 0, "", &entries, &count);
  ASSERT_NE(handle, 0) << GetLastArchiveErrorDetail();
  std::map<std::string, VelListEntry> byPath;
  for (int32_t i = 0; i < count; ++i) byPath[entries[i].path] = entries[i];
  const std::set<std::string> paths = [&] {
    std::set<std::string> p;
    for (const auto& [path, entry] : byPath) p.insert(path);
    return p;
  }();
  EXPECT_EQ(paths, (std::set<std::string>{"readme.txt", "sub", "sub/data.bin", "sub/deep",
                                          "sub/deep/empty.txt", "single.txt"}));
  EXPECT_EQ(byPath["sub/data.bin"].size, 30000);
  EXPECT_EQ(byPath["sub"].flags & VEL_ENTRY_FOLDER, VEL_ENTRY_FOLDER);
  EXPECT_EQ(byPath["sub/data.bin"].flags & VEL_ENTRY_FOLDER, 0u);
  EXPECT_EQ(byPath["single.txt"].attributes & 0x10, 0);
  // Modified is a Windows file time, so any real time lies above the Unix epoch value.
  EXPECT_GT(byPath["single.txt"].modified, 116444736000000000);
  // The CRC agrees with 7zz's own listing.
  for (const auto& item : ziv::testing::TechnicalListing(archive)) {
    if (item.at("Path") == "single.txt") {
      EXPECT_EQ(byPath["single.txt"].crc, std::stoul(item.at("CRC"), nullptr, 16));
    }
  }
  CloseListArchive(handle);

  // Listing files only drops the two folders, leaving four entries; the same entries pointer is
  // simply refilled.
  const intptr_t files = OpenListArchive(archive.c_str(), VEL_FORMAT_7Z, nullptr,
                                         VEL_LIST_FILES_ONLY, 0, 0, nullptr, &entries, &count);
  ASSERT_NE(files, 0);
  EXPECT_EQ(count, 4);
  CloseListArchive(files);
}

// Each case breaks one argument and expects its own code, with both callbacks null. No case may
// leave bad.7z or any other new file in the scratch folder.
TEST_F(SevenZipLibrary, RefusesBadArgumentsWithTheirCodesAndLeavesNoArchive) {
  const std::string archive = scratch_ / "bad.7z";
  const std::string unreachable = scratch_ / "no/such/folder/x.7z";
  const Items mask({scratch_ / "in/*"});
  const Items missingFolder({scratch_ / "nowhere/*"});
  const Items wildFolder({scratch_ / "i*/*"});
  const Items missingFile({scratch_ / "other/gone.txt"});
  const Items emptyItem({""});
  struct Case {
    const char* path;
    int32_t mode;
    VelItemList masks;
    VelItemList files;
    int32_t format;
    const char* switches;
    const char* password;
    int32_t reserved;
    int32_t code;
  };
  // Format 1 is refused as an unknown type, and so are mode 7 and a non-zero reserved value. A
  // password given through the switches is refused, as is one holding a line break. A mask whose
  // folder is missing or holds a wildcard is rejected. An archive in a folder that does not exist
  // fails on its temporary file.
  const Case cases[] = {
      {archive.c_str(), VEL_CREATE_NEW, mask.Record(), kNoItems, 1, kStored, "", 0,
       VEL_ERROR_UNKNOWN_TYPE},
      {archive.c_str(), 7, mask.Record(), kNoItems, VEL_FORMAT_7Z, kStored, "", 0,
       VEL_ERROR_BAD_PARAMETER},
      {archive.c_str(), VEL_CREATE_NEW, mask.Record(), kNoItems, VEL_FORMAT_7Z, kStored, "", 1,
       VEL_ERROR_BAD_PARAMETER},
      {"", VEL_CREATE_NEW, mask.Record(), kNoItems, VEL_FORMAT_7Z, kStored, "", 0,
       VEL_ERROR_BAD_ARCHIVE_NAME},
      // Nothing to add must not fall back to 7-Zip's default of "everything here".
      {archive.c_str(), VEL_CREATE_NEW, kNoItems, kNoItems, VEL_FORMAT_7Z, kStored, "", 0,
       VEL_ERROR_EMPTY_PATH},
      {archive.c_str(), VEL_CREATE_NEW, emptyItem.Record(), kNoItems, VEL_FORMAT_7Z, kStored, "", 0,
       VEL_ERROR_EMPTY_PATH},
      {archive.c_str(), VEL_CREATE_NEW, missingFolder.Record(), kNoItems, VEL_FORMAT_7Z, kStored,
       "", 0, VEL_ERROR_ILLEGAL_WILDCARD_PATH},
      {archive.c_str(), VEL_CREATE_NEW, wildFolder.Record(), kNoItems, VEL_FORMAT_7Z, kStored, "",
       0, VEL_ERROR_ILLEGAL_WILDCARD_PATH},
      {archive.c_str(), VEL_CREATE_NEW, kNoItems, missingFile.Record(), VEL_FORMAT_7Z, kStored, "",
       0, VEL_ERROR_FILE_OPEN},
      {archive.c_str(), VEL_CREATE_NEW, mask.Record(), kNoItems, VEL_FORMAT_7Z, "-m0=Copy -psecret",
       "", 0, VEL_ERROR_BAD_PARAMETER},
      {archive.c_str(), VEL_CREATE_NEW, mask.Record(), kNoItems, VEL_FORMAT_7Z, "-m0=NoSuchCodec",
       "", 0, VEL_ERROR_BAD_PARAMETER},
      {archive.c_str(), VEL_CREATE_NEW, mask.Record(), kNoItems, VEL_FORMAT_7Z, kStored,
       "two\nlines", 0, VEL_ERROR_BAD_PARAMETER},
      {unreachable.c_str(), VEL_CREATE_NEW, mask.Record(), kNoItems, VEL_FORMAT_7Z, kStored, "", 0,
       VEL_ERROR_TEMP_FILE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CreateArchive(c.path, c.mode, c.masks, c.files, c.format, c.switches, c.password,
                            nullptr, nullptr, c.reserved),
              0);
    EXPECT_EQ(GetLastArchiveError(), c.code) << GetLastArchiveErrorDetail();
    // FilesBelow keys files by their path relative to the folder, so this counts the archive
    // itself.
    EXPECT_FALSE(ziv::testing::FilesBelow(scratch_.Path()).count("bad.7z"));
  }
  // Nothing but the inputs: no temporary archive is left behind by any failure.
  for (const auto& [path, content] : ziv::testing::FilesBelow(scratch_.Path())) {
    EXPECT_TRUE(path.starts_with("in/") || path.starts_with("other/")) << path;
  }
}

TEST_F(SevenZipLibrary, ANewArchiveReplacesAnOldOneAndUpdateAddsToIt) {
  const std::string archive = Create("r.7z", {}, {scratch_ / "in/readme.txt"});
  // Creating r.7z again with VEL_CREATE_NEW replaces it whole, so only single.txt remains.
  // VEL_CREATE_UPDATE then adds readme.txt, making two items, and a null password is accepted
  // there.
  Create("r.7z", {}, {scratch_ / "other/single.txt"});
  auto listing = ziv::testing::TechnicalListing(archive);
  ASSERT_EQ(listing.size(), 1u);
  EXPECT_EQ(listing[0]["Path"], "single.txt");

  const Items more({scratch_ / "in/readme.txt"});
  ASSERT_NE(CreateArchive(archive.c_str(), VEL_CREATE_UPDATE, kNoItems, more.Record(),
                          VEL_FORMAT_7Z, kStored, nullptr, nullptr, nullptr, 0),
            0);
  EXPECT_EQ(ziv::testing::TechnicalListing(archive).size(), 2u);
}

// Two files already in the target clash with the archive, yet the overwrite callback must be asked
// exactly once per run, and its answer decides the result.
TEST_F(SevenZipLibrary, ExtractAsksOnceAboutExistingFilesAndFollowsTheAnswer) {
  const std::string archive = Create("o.7z", {scratch_ / "in/*"}, {});
  const std::string target = scratch_ / "out/";
  WriteFile(target + "readme.txt", "old");
  WriteFile(target + "sub/data.bin", "old too");

  struct Case {
    int32_t answer;
    int32_t result;
    std::string readme;
  };
  // Skip keeps the old text and succeeds. 0 cancels, fails and leaves the old text. Overwrite-all
  // puts the archived text in place.
  const Case cases[] = {
      {VEL_OVERWRITE_SKIP, 1, "old"},
      {0, 0, "old"},  // cancel
      {VEL_OVERWRITE_ALL, 1, ziv::testing::TextBytes(40000, 1)},
  };
  for (const Case& c : cases) {
    seen.overwriteAsked.clear();
    seen.overwriteAnswer = c.answer;
    // Arguments as these tests use them: archive, 1 to keep folders or 0 for flat, target, item
    // names, 1 to keep broken files, password, then the password, progress, count and overwrite
    // callbacks.
    const int32_t ok = ExtractArchive(archive.c_str(), 1, target.c_str(), kNoItems, 1, "", nullptr,
                                      nullptr, nullptr, AnswerOverwrite);
    EXPECT_EQ(ok != 0, c.result != 0) << GetLastArchiveErrorDetail();
    ASSERT_EQ(seen.overwriteAsked.size(), 1u);
    EXPECT_EQ(ReadFile(target + "readme.txt"), c.readme);
  }
  // After the overwrite-all run data.bin is replaced too, so the single answer covered both
  // clashing files.
  EXPECT_EQ(ReadFile(target + "sub/data.bin"), ziv::testing::RandomBytes(30000, 2));
}

TEST_F(SevenZipLibrary, ExtractsNamedItemsFlatOrWithFolders) {
  const std::string archive = Create("n.7z", {scratch_ / "in/*"}, {});
  // A backslash separates folders as a slash does. Naming a folder brings what is inside it, so
  // sub/deep/empty.txt comes along.
  const Items names({"sub/data.bin", "sub\\deep"});
  ASSERT_NE(ExtractArchive(archive.c_str(), 1, (scratch_ / "tree").c_str(), names.Record(), 1,
                           nullptr, nullptr, RecordProgress, RecordCounts, nullptr),
            0)
      << GetLastArchiveErrorDetail();
  EXPECT_EQ(
      ziv::testing::FilesBelow(scratch_ / "tree"),
      (std::map<std::string, std::string>{{"sub/data.bin", ziv::testing::RandomBytes(30000, 2)},
                                          {"sub/deep/empty.txt", ""}}));
  // Totals cover only the chosen items: 30000 bytes and 2 files.
  EXPECT_EQ(seen.totals.count(30000), 1u);
  EXPECT_EQ(seen.itemTotals.count(2), 1u);

  // With 0 all three files land side by side in one folder, without their folders.
  ASSERT_NE(ExtractArchive(archive.c_str(), 0, (scratch_ / "flat").c_str(), kNoItems, 1, nullptr,
                           nullptr, nullptr, nullptr, nullptr),
            0);
  const auto flat = ziv::testing::FilesBelow(scratch_ / "flat");
  EXPECT_EQ(flat.size(), 3u);
  EXPECT_EQ(flat.count("data.bin"), 1u);
}

TEST_F(SevenZipLibrary, PasswordComesFromTheCallbackWhenNoneIsGiven) {
  const std::string archive = Create("p.7z", {}, {scratch_ / "in/readme.txt"}, kStored, "s3cret");
  struct Case {
    const char* answer;
    int32_t code;
  };
  // A password of "" counts as none, so the callback is asked. A wrong or missing answer fails
  // with a data error, not an open error, because only file contents are encrypted.
  const Case cases[] = {{"s3cret", 0}, {"wrong", VEL_ERROR_DATA}, {nullptr, VEL_ERROR_DATA}};
  for (const Case& c : cases) {
    seen.password = c.answer;
    seen.passwordCalls = 0;
    const std::string target = scratch_ / ("pw-" + std::string(c.answer ? c.answer : "none"));
    const int32_t ok = ExtractArchive(archive.c_str(), 1, target.c_str(), kNoItems, 0, "",
                                      AnswerPassword, nullptr, nullptr, nullptr);
    EXPECT_EQ(GetLastArchiveError(), c.code) << GetLastArchiveErrorDetail();
    EXPECT_EQ(ok != 0, c.code == 0);
    // One call per run: a wrong answer is not asked again.
    EXPECT_EQ(seen.passwordCalls, 1);
    // A wrong password leaves no half-decrypted file behind when broken files go.
    EXPECT_EQ(ziv::testing::FilesBelow(scratch_.Path())
                  .count(target.substr(scratch_.Path().size()) + "/readme.txt"),
              c.code == 0 ? 1u : 0u);
  }
}

TEST_F(SevenZipLibrary, EncryptedHeadersNeedThePasswordToList) {
  const std::string archive =
      Create("h.7z", {}, {scratch_ / "other/single.txt"}, "-m0=Copy -mhe=on", "pw");
  VelListEntry* entries = nullptr;
  int32_t count = 0;
  // With encrypted headers nothing lists without the right password. Both an empty and a wrong
  // password fail to open, and the listed item is flagged encrypted.
  EXPECT_EQ(OpenListArchive(archive.c_str(), 0, nullptr, 0, 0, 0, "", &entries, &count), 0);
  EXPECT_EQ(GetLastArchiveError(), VEL_ERROR_CANNOT_OPEN);
  EXPECT_EQ(OpenListArchive(archive.c_str(), 0, nullptr, 0, 0, 0, "bad", &entries, &count), 0);
  EXPECT_EQ(GetLastArchiveError(), VEL_ERROR_CANNOT_OPEN);
  const intptr_t handle =
      OpenListArchive(archive.c_str(), 0, nullptr, 0, 0, 0, "pw", &entries, &count);
  ASSERT_NE(handle, 0);
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(entries[0].path, "single.txt");
  EXPECT_EQ(entries[0].flags & VEL_ENTRY_ENCRYPTED, VEL_ENTRY_ENCRYPTED);
  CloseListArchive(handle);
}

TEST_F(SevenZipLibrary, ACorruptItemFailsWithACrcErrorAndIsRemovedUnlessKept) {
  const std::string archive = Create("c.7z", {}, {scratch_ / "in/sub/data.bin"});
  std::string bytes = ReadFile(archive);
  // data.bin is 30000 stored bytes right after the 32-byte header, so 32 + 15000 falls in its
  // middle.
  bytes[32 + 15000] ^= 0x55;  // inside the stored data of the only item
  WriteFile(archive, bytes);
  // keep 0 removes the file that failed its check; keep 1 leaves it on disk.
  for (int32_t keep : {0, 1}) {
    const std::string target = scratch_ / ("c" + std::to_string(keep) + "/");
    EXPECT_EQ(ExtractArchive(archive.c_str(), 1, target.c_str(), kNoItems, keep, nullptr, nullptr,
                             nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(GetLastArchiveError(), VEL_ERROR_CRC) << GetLastArchiveErrorDetail();
    struct stat info {};
    EXPECT_EQ(::stat((target + "data.bin").c_str(), &info) == 0, keep == 1);
  }
}

TEST_F(SevenZipLibrary, ItemNamesThatClimbOutOfTheTargetNeverTouchAnythingOutside) {
  const std::string archive = Create("t.7z", {}, {scratch_ / "in/sub/data.bin"});
  // Renames the stored item so it climbs two folders up, which from t/a/b/ would lead to
  // t/escaped.bin.
  ASSERT_EQ(
      ziv::testing::RunSevenZipProgram({"rn", archive, "data.bin", "../../escaped.bin"}).exitCode,
      0);
  const std::string target = scratch_ / "t/a/b/";
  const std::string victim = scratch_ / "t/escaped.bin";
  WriteFile(victim, "keep me");

  ASSERT_NE(ExtractArchive(archive.c_str(), 1, target.c_str(), kNoItems, 0, nullptr, nullptr,
                           nullptr, nullptr, AnswerOverwrite),
            0)
      << GetLastArchiveErrorDetail();
  EXPECT_EQ(ReadFile(victim), "keep me");
  EXPECT_TRUE(seen.overwriteAsked.empty());
  // The file outside stays as it was, and nothing counts as a clash, so the overwrite callback is
  // never asked.
  EXPECT_EQ(ziv::testing::FilesBelow(target).size(), 1u);  // 7-Zip puts it inside

  std::string bytes = ReadFile(archive);
  // 32 + 100 lies in the renamed item's data, so extraction now fails its CRC check. Removing the
  // broken file must not reach outside the target either.
  bytes[32 + 100] ^= 0x55;  // now the item fails its check and broken files are removed
  WriteFile(archive, bytes);
  std::filesystem::remove_all(target);
  EXPECT_EQ(ExtractArchive(archive.c_str(), 1, target.c_str(), kNoItems, 0, nullptr, nullptr,
                           nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(GetLastArchiveError(), VEL_ERROR_CRC);
  EXPECT_EQ(ReadFile(victim), "keep me");
}

TEST_F(SevenZipLibrary, ListingFindsTheArchiveBehindAStubAndRefusesOtherFiles) {
  const std::string archive = Create("s.7z", {}, {scratch_ / "other/single.txt"});
  // setup.exe holds the archive after "MZ" and 5000 random bytes. plain.exe has the same prefix
  // from the same seed but no archive.
  WriteFile(scratch_ / "setup.exe", "MZ" + ziv::testing::RandomBytes(5000, 9) + ReadFile(archive));
  WriteFile(scratch_ / "plain.exe", "MZ" + ziv::testing::RandomBytes(5000, 9));
  VelListEntry* entries = nullptr;
  int32_t count = 0;
  const intptr_t handle = OpenListArchive((scratch_ / "setup.exe").c_str(), 0, nullptr, 0, 0, 0,
                                          nullptr, &entries, &count);
  ASSERT_NE(handle, 0) << GetLastArchiveErrorDetail();
  ASSERT_EQ(count, 1);
  EXPECT_STREQ(entries[0].path, "single.txt");
  CloseListArchive(handle);
  ASSERT_NE(ExtractArchive((scratch_ / "setup.exe").c_str(), 1, (scratch_ / "unpacked").c_str(),
                           kNoItems, 0, nullptr, nullptr, nullptr, nullptr, nullptr),
            0)
      << GetLastArchiveErrorDetail();
  EXPECT_EQ(ReadFile(scratch_ / "unpacked/single.txt"), "single file");

  struct Case {
    std::string path;
    int32_t code;
  };
  for (const Case& c : {Case{scratch_ / "plain.exe", VEL_ERROR_CANNOT_OPEN},
                        Case{scratch_ / "absent.7z", VEL_ERROR_ARCHIVE_NOT_FOUND}}) {
    // A file without an archive and a missing path give different codes, from listing and from
    // extracting alike.
    EXPECT_EQ(OpenListArchive(c.path.c_str(), 0, nullptr, 0, 0, 0, nullptr, &entries, &count), 0);
    EXPECT_EQ(GetLastArchiveError(), c.code) << c.path;
    // A failed listing sets count back to 0.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ExtractArchive(c.path.c_str(), 1, (scratch_ / "x").c_str(), kNoItems, 0, nullptr,
                             nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(GetLastArchiveError(), c.code) << c.path;
  }
}

TEST_F(SevenZipLibrary, UsesTheProgramTheRegistryNamesAndSaysWhatToInstallWithoutOne) {
  const std::string registry = scratch_ / "registry.reg";
  // The real 7zz is looked up before PATH points at an empty folder. After that, only the registry
  // can name a program.
  const std::string realProgram = ziv::FindProgramOnPath("7zz").value_or("/usr/bin/7zz");
  ziv::testing::ScopedEnvironment registryFile("ZIVEREDU_REGISTRY", registry);
  ziv::testing::ScopedEnvironment emptyPath("PATH", scratch_ / "empty-bin");
  const Items file({scratch_ / "other/single.txt"});
  const std::string archive = scratch_ / "reg.7z";

  EXPECT_EQ(CreateArchive(archive.c_str(), 0, kNoItems, file.Record(), VEL_FORMAT_7Z, kStored,
                          nullptr, nullptr, nullptr, 0),
            0);
  EXPECT_EQ(GetLastArchiveError(), VEL_ERROR_HANDLER_MISSING);
  // Without a program, the detail tells what to install and names both "7zz" and "7zip" in quotes.
  const std::string detail = GetLastArchiveErrorDetail();
  EXPECT_NE(detail.find("\"7zz\""), std::string::npos) << detail;
  EXPECT_NE(detail.find("\"7zip\""), std::string::npos) << detail;
  VelListEntry* entries = nullptr;
  int32_t count = 0;
  // The archive file exists, so listing fails for the missing program rather than a missing
  // archive.
  WriteFile(scratch_ / "dummy.7z", "x");
  EXPECT_EQ(OpenListArchive((scratch_ / "dummy.7z").c_str(), 0, nullptr, 0, 0, 0, nullptr, &entries,
                            &count),
            0);
  EXPECT_EQ(GetLastArchiveError(), VEL_ERROR_HANDLER_MISSING);

  // A folder recorded under the codec key, holding a 7zz that leaves a trace.
  const std::string tools = scratch_ / "tools/";
  // A wrapper that leaves a trace and passes every argument on to the real program; chmod makes it
  // runnable.
  WriteFile(tools + "7zz",
            "#!/bin/sh\necho used > " + scratch_ / "trace" + "\nexec " + realProgram + " \"$@\"\n");
  ::chmod((tools + "7zz").c_str(), 0755);
  // A .reg file that records the tools folder as Path under the codec key. ZIVEREDU_REGISTRY, set
  // above, points the library at this file.
  WriteFile(registry, "Windows Registry Editor Version 5.00\r\n\r\n[" VEL_CODEC_REGISTRY_KEY
                      "]\r\n\"Path\"=\"" +
                          tools + "\"\r\n");
  ASSERT_NE(CreateArchive(archive.c_str(), 0, kNoItems, file.Record(), VEL_FORMAT_7Z, kStored,
                          nullptr, nullptr, nullptr, 0),
            0)
      << GetLastArchiveErrorDetail();
  // The trace proves the program came from the registry's folder, since PATH holds none.
  EXPECT_EQ(ReadFile(scratch_ / "trace"), "used\n");
}

}  // namespace
