// Cabinets written by the creation component, read back by cabextract and gcab (outside
// readers) and by our own extraction, byte for byte.
#include <gtest/gtest.h>

#include <random>

#include "cab_test_support.h"
#include "platform/file_attributes.h"

namespace ziv::testing {
namespace {

// One row of the layout table, in the order the rows below fill it: the method, the folder
// threshold and largest cabinet size copied onto TkFwCAB, the reserved byte count, and CompFactor,
// which stays 3 for any row that gives no sixth value. label becomes the test name suffix through
// the lambda passed to INSTANTIATE_TEST_SUITE_P.
struct WriterCase {
  const char* label;
  TCompressionType type;
  int32_t folderSize;
  int32_t diskSize;
  int32_t reserved;
  int32_t compFactor = 3;
};

// The fixture is empty; each TEST_P body reads its row through GetParam().
class CabinetWriterTest : public ::testing::TestWithParam<WriterCase> {};

// A tree with an empty file, a file larger than a folder's threshold, text and
// incompressible bytes, in nested folders.
void MakeTree(const std::string& root) {
  WriteFile(root + "empty.txt", "");
  // 300000 bytes is more than every FolderSize in the table below 831415 and more than every
  // DiskSize below the maximum, so in the stored set rows this file cannot fit inside one cabinet.
  WriteFile(root + "big.bin", MixedBytes(300000, 1));
  WriteFile(root + "docs/readme.txt", std::string(5000, 'a') + MixedBytes(20000, 2));
  std::string noise;
  // The bytes come from a fixed formula rather than a generator, so every run builds the same
  // file.
  for (int i = 0; i < 70000; ++i) noise.push_back(static_cast<char>((i * 7919) ^ (i >> 3)));
  WriteFile(root + "docs/deep/noise.dat", noise);
  WriteFile(root + "docs/deep/also-empty", "");
  // Bytes that do not compress, and x86-like code full of CALL instructions.
  std::mt19937 random(7);
  std::string noise2(45000, '\0');
  // The seed is fixed, so the sequence repeats on every run; the cast keeps only the low 8 bits of
  // each 32-bit draw.
  for (char& c : noise2) c = static_cast<char>(random());
  WriteFile(root + "random.bin", noise2);
  std::string calls;
  // Each round appends 10 or 11 bytes, so the loop ends in the first round that brings the string
  // to 90000 bytes or more.
  for (int i = 0; calls.size() < 90000; ++i) {
    // The product and modulo are unsigned, giving 0 to 69999; subtracting 20000 wraps for values
    // below 20000, and the conversion to int32_t brings those back to negatives. For example, i =
    // 0 gives 0 - 20000, which ends as -20000. The targets therefore run from -20000 to 49999.
    const int32_t target = (i * 2654435761u) % 70000 - 20000;
    calls += "\x55\x8b\xec\xe8";
    // The four bytes of target are copied in the host's byte order.
    calls.append(reinterpret_cast<const char*>(&target), 4);
    // Alternating tails of 2 and 3 bytes keep the 4-byte prefixes from falling on a fixed stride.
    calls += (i % 3 == 0) ? "\x5d\xc3" : "\x89\x45\xfc";
  }
  WriteFile(root + "bin/calls.exe", calls);
}

TEST_P(CabinetWriterTest, OutsideReadersAndOurExtractionGetEveryFileBack) {
  const WriterCase& c = GetParam();
  TempFolder temp;
  // The trailing slash is needed because MakeTree joins file names straight onto the root.
  const std::string src = temp / "src/";
  MakeTree(src);
  // MakeCab writes into cab/, which must exist beforehand; the failure test below shows that a
  // missing cabinet folder ends the run with an error.
  std::filesystem::create_directories(temp / "cab");
  TkFwCAB cab;
  cab.CompType = c.type;
  cab.FolderSize = c.folderSize;
  cab.DiskSize = c.diskSize;
  cab.Reserved = c.reserved;
  cab.CompFactor = c.compFactor;
  // MakeCab returns the error events raised during the run, so empty means none. The test stops
  // here because there would be no cabinet to read back.
  ASSERT_TRUE(MakeCab(cab, temp / "cab/set.cab", src).empty());
  // ReadTree maps each relative path, with '/' separators, to its content. The three readers are
  // all compared against this one snapshot.
  const auto expected = ReadTree(src);

  // cabextract checks every block's checksum, follows the set and lists the dates.
  const ChildResult tested = RunProgram({"cabextract", "-t", temp / "cab/set.cab"});
  EXPECT_EQ(tested.exitCode, 0) << tested.output << tested.errors;
  const ChildResult extracted =
      RunProgram({"cabextract", "-q", "-d", temp / "by-cabextract", temp / "cab/set.cab"});
  EXPECT_EQ(extracted.exitCode, 0) << extracted.errors;
  auto fromCabextract = ReadTree(temp / "by-cabextract");
  EXPECT_EQ(fromCabextract, expected);

  TkFwUNCAB uncab;
  const ExtractResult ours = ExtractAll(uncab, temp / "cab/set.cab", temp / "by-us");
  // The streamed message is built only when the expectation fails, so front() is reached only when
  // errors holds at least one entry.
  EXPECT_TRUE(ours.errors.empty()) << ours.errors.front().id << " " << ours.errors.front().text;
  EXPECT_EQ(ReadTree(temp / "by-us"), expected);

  // gcab reads single cabinets, stored and MSZIP.
  if (c.diskSize == 2147483647 && c.reserved == 0 && c.type != ctLzx) {
    std::filesystem::create_directories(temp / "by-gcab");
    const ChildResult again =
        RunProgram({"gcab", "-x", "-C", temp / "by-gcab", temp / "cab/set.cab"});
    EXPECT_EQ(again.exitCode, 0) << again.errors;
    EXPECT_EQ(ReadTree(temp / "by-gcab"), expected);
  }
}

// The rows from lzx15 to lzx21 pass CompFactor 1 to 7. Rows with a threshold under 300000 force
// big.bin past a folder boundary, and rows with a DiskSize under the maximum produce a cabinet
// set.
INSTANTIATE_TEST_SUITE_P(
    Layouts, CabinetWriterTest,
    ::testing::Values(WriterCase{"stored", ctNone, 831415, 2147483647, 0},
                      WriterCase{"mszip", ctMsZip, 831415, 2147483647, 0},
                      WriterCase{"mszip_many_folders", ctMsZip, 20000, 2147483647, 0},
                      WriterCase{"stored_set", ctNone, 831415, 60000, 0},
                      WriterCase{"mszip_set", ctMsZip, 50000, 45000, 0},
                      WriterCase{"mszip_tiny_set", ctMsZip, 831415, 3000, 0},
                      WriterCase{"mszip_reserved", ctMsZip, 831415, 2147483647, 100},
                      WriterCase{"stored_reserved_set", ctNone, 100000, 70000, 6144},
                      WriterCase{"lzx15", ctLzx, 831415, 2147483647, 0, 1},
                      WriterCase{"lzx16", ctLzx, 831415, 2147483647, 0, 2},
                      WriterCase{"lzx17", ctLzx, 831415, 2147483647, 0, 3},
                      WriterCase{"lzx18", ctLzx, 831415, 2147483647, 0, 4},
                      WriterCase{"lzx19", ctLzx, 831415, 2147483647, 0, 5},
                      WriterCase{"lzx20", ctLzx, 831415, 2147483647, 0, 6},
                      WriterCase{"lzx21", ctLzx, 831415, 2147483647, 0, 7},
                      WriterCase{"lzx21_many_folders_set", ctLzx, 60000, 50000, 0, 7},
                      WriterCase{"lzx15_reserved", ctLzx, 831415, 2147483647, 20, 0}),
    [](const auto& info) { return std::string(info.param.label); });

// The tree is several hundred kilobytes and is stored uncompressed, so a 100000-byte limit forces
// a set of several cabinets.
TEST(CabinetWriter, SetMembersStayWithinTheSizeAndAreNamedByTheHandler) {
  TempFolder temp;
  MakeTree(temp / "src/");
  std::filesystem::create_directories(temp / "cab");
  TkFwCAB cab;
  cab.CompType = ctNone;
  cab.DiskSize = 100000;
  // This records each name the handler is offered, before the handler replaces it.
  std::vector<std::string> asked;
  // cabName and diskName are passed by reference, so the handler's assignments name the next
  // member. The loop below expects one more member than there are calls, so each call names a
  // cabinet after the first.
  cab.OnMessageNotify = [&](TkFwCAB&, std::string& cabName, std::string& diskName, int cabNo, int&,
                            bool&) {
    asked.push_back(cabName);
    cabName = "part" + std::to_string(cabNo) + ".cab";
    diskName = "DISK" + std::to_string(cabNo);
  };
  ASSERT_TRUE(MakeCab(cab, temp / "cab/part1.cab", temp / "src/").empty());
  // At least three calls means at least four members.
  ASSERT_GE(asked.size(), 3u);
  for (size_t i = 1; i <= asked.size() + 1; ++i) {
    const std::string member = temp / ("cab/part" + std::to_string(i) + ".cab");
    ASSERT_TRUE(std::filesystem::exists(member)) << member;
    // Each member, headers included, must stay within DiskSize.
    EXPECT_LE(std::filesystem::file_size(member), 100000u);
  }
  // CabFile follows the set to its last member.
  EXPECT_EQ(cab.CabFile, temp / ("cab/part" + std::to_string(asked.size() + 1) + ".cab"));
}

TEST(CabinetWriter, DatesAttributesAndPathsAsListedByCabextract) {
  TempFolder temp;
  const std::string src = temp / "src/";
  WriteFile(src + "app/a.dll", "library");
  WriteFile(src + "app/ro.txt", "read only");
  // Only ro.txt is read-only, and only a.dll gets the timestamp below, so each check after
  // extraction has a contrasting file.
  SetFileAttributes(src + "app/ro.txt", kAttributeReadOnly);
  // 2024-03-05 14:30:20 local time.
  struct tm when {};
  // tm_year counts from 1900 and tm_mon counts from 0, so 124 and 2 mean 2024 and March.
  when.tm_year = 124;
  when.tm_mon = 2;
  when.tm_mday = 5;
  when.tm_hour = 14;
  when.tm_min = 30;
  when.tm_sec = 20;
  // -1 lets mktime decide whether daylight saving time applies on that local date.
  when.tm_isdst = -1;
  const time_t stamp = mktime(&when);
  // from_sys moves the system_clock instant onto the filesystem clock, so last_write_time can take
  // it.
  const auto fileTime = std::filesystem::file_time_type::clock::from_sys(
      std::chrono::system_clock::from_time_t(stamp));
  std::filesystem::last_write_time(src + "app/a.dll", fileTime);

  // Each case gives the StorePath and PartialPath flags, the entry, whether it goes to
  // RecurseFiles or AddFiles, and the one name ListCabinet must report.
  struct PathCase {
    bool storePath;
    bool partialPath;
    std::string entry;
    bool recurse;
    std::string expected;
  };
  // Without StorePath only the file name is kept. With StorePath alone the full path is kept,
  // minus src's first character. With both flags, a plainly named file gives a.dll, while a
  // wildcard or recursive entry gives app\a.dll.
  const std::vector<PathCase> cases = {
      {false, false, src + "app/a.dll", false, "a.dll"},
      {true, false, src + "app/a.dll", false, (src.substr(1) + "app/a.dll")},
      {true, true, src + "app/a.dll", false, "a.dll"},
      {true, true, src + "app/*.dll", false, "app\\a.dll"},
      {true, true, src + "app/a.dll", true, "app\\a.dll"},
  };
  int n = 0;
  for (const PathCase& c : cases) {
    const std::string cabFile = temp / ("paths" + std::to_string(n++) + ".cab");
    TkFwCAB cab;
    cab.CabFile = cabFile;
    cab.StorePath = c.storePath;
    cab.PartialPath = c.partialPath;
    (c.recurse ? cab.RecurseFiles : cab.AddFiles).push_back(c.entry);
    cab.MakeCabinet();
    TkFwUNCAB uncab;
    uncab.CabFile = cabFile;
    std::vector<std::string> names;
    TCabDateTime date;
    // date keeps the date of the last reported entry; each cabinet here holds only a.dll, so it is
    // that file's date.
    uncab.OnFileInfo = [&](TkFwUNCAB&, const std::string& name, int, const TCabDateTime& d) {
      names.push_back(name);
      date = d;
    };
    uncab.ListCabinet();
    std::string expected = c.expected;
    // The expected paths are built with '/', but listed names use '\\', so they are converted
    // before comparing.
    for (char& ch : expected) {
      if (ch == '/') ch = '\\';
    }
    EXPECT_EQ(names, std::vector<std::string>{expected}) << c.entry;
    // The listed fields must match the local fields that were given to mktime.
    EXPECT_EQ(date.year, 2024);
    EXPECT_EQ(date.month, 3);
    EXPECT_EQ(date.day, 5);
    EXPECT_EQ(date.hour, 14);
    EXPECT_EQ(date.minute, 30);
    EXPECT_EQ(date.second, 20);
  }

  TkFwCAB cab;
  cab.CabFile = temp / "attrs.cab";
  cab.AddFiles.push_back(src + "app/*");
  cab.MakeCabinet();
  const ChildResult listed = RunProgram({"cabextract", "-l", temp / "attrs.cab"});
  ASSERT_EQ(listed.exitCode, 0) << listed.errors;
  // cabextract prints the date as day.month.year, followed by "| " and the name.
  EXPECT_NE(listed.output.find("05.03.2024 14:30:20 | a.dll"), std::string::npos) << listed.output;
  TkFwUNCAB uncab;
  ExtractAll(uncab, temp / "attrs.cab", temp / "out/");
  // value_or(0) makes a missing file count as having no attributes, so the read-only check fails
  // instead of throwing.
  EXPECT_EQ(GetFileAttributes(temp / "out/ro.txt").value_or(0) & kAttributeReadOnly,
            kAttributeReadOnly);
  EXPECT_EQ(GetFileAttributes(temp / "out/a.dll").value_or(0) & kAttributeReadOnly, 0);
  // The time must come back exactly; 20 is an even number of seconds, which the two-second
  // resolution of the cabinet date field can hold.
  EXPECT_EQ(std::filesystem::last_write_time(temp / "out/a.dll"), fileTime);
}

TEST(CabinetWriter, ExistingCabinetQuantumAndEmptyFoldersFollowTheirRules) {
  TempFolder temp;
  WriteFile(temp / "src/a.txt", "alpha");
  // empty/inner contains no files, so it can only reach a cabinet as an empty folder entry.
  std::filesystem::create_directories(temp / "src/empty/inner");
  // An existing cabinet without a handler: nothing written, no event afterwards.
  WriteFile(temp / "exists.cab", "old");
  {
    TkFwCAB cab;
    cab.CabFile = temp / "exists.cab";
    cab.AddFiles.push_back(temp / "src/*");
    int majors = 0;
    // majors counts OnMajorStatus calls; zero shows that the run stopped before any status was
    // reported.
    cab.OnMajorStatus = [&](TkFwCAB&, const std::string&, int, bool&) { ++majors; };
    cab.MakeCabinet();
    EXPECT_EQ(ReadFile(temp / "exists.cab"), "old");
    EXPECT_EQ(majors, 0);
  }
  // Quantum is read but not written: the file fails with the library's text.
  {
    TkFwCAB cab;
    cab.CompType = ctQuantum;
    const auto errors = MakeCab(cab, temp / "quantum.cab", temp / "src/");
    ASSERT_FALSE(errors.empty());
    // Only the first event is checked; it must carry the add-or-flush identifier.
    EXPECT_EQ(errors.front().id, kCabErrAddOrFlush);
    EXPECT_EQ(errors.front().text, "Unknown compression type");
  }
  // Empty folders are stored only when asked, with the folder attribute, and come back.
  {
    TkFwCAB cab;
    // Without this flag, empty/inner would be left out; a.txt checks that ordinary files still
    // come through next to it.
    cab.StoreEmptyFolders = true;
    cab.CompType = ctNone;
    ASSERT_TRUE(MakeCab(cab, temp / "folders.cab", temp / "src/").empty());
    TkFwUNCAB uncab;
    const ExtractResult result = ExtractAll(uncab, temp / "folders.cab", temp / "out/");
    EXPECT_TRUE(result.errors.empty());
    EXPECT_TRUE(std::filesystem::is_directory(temp / "out/empty/inner"));
    EXPECT_EQ(ReadFile(temp / "out/a.txt"), "alpha");
  }
}

TEST(CabinetWriter, CreationErrorsReachTheHandlerWithTheirIdentifiers) {
  TempFolder temp;
  WriteFile(temp / "src/a.txt", "alpha");
  // blocker is a plain file, so nothing can be created under blocker/tmp/; the first case relies
  // on that.
  WriteFile(temp / "blocker", "a file where a folder should be");
  struct Case {
    const char* label;
    std::string cabFile;
    std::string tempFolder;
    bool abortAtStart;
    // The expected event is listed as identifier, API code and text, the order compared below.
    ErrorEvent expected;
  };
  // An empty tempFolder leaves TempFolder empty in the second and third cases. Only the missing
  // cabinet folder reports a nonzero API code.
  const std::vector<Case> cases = {
      {"no temporary file",
       temp / "t.cab",
       temp / "blocker/tmp/",
       false,
       {kCabErrCreateContext, 0, "Could not create a temporary file"}},
      {"cabinet folder missing",
       temp / "missing/c.cab",
       "",
       false,
       {kCabErrAddOrFlush, 2, "Could not create cabinet file"}},
      {"abort before scanning", temp / "a.cab", "", true, {kCabErrUserAbort, 0, "User abort"}},
  };
  for (const Case& c : cases) {
    TkFwCAB cab;
    cab.TempFolder = c.tempFolder;
    if (c.abortAtStart) {
      // abort is set at the first major status call, before any file is scanned.
      cab.OnMajorStatus = [](TkFwCAB&, const std::string&, int, bool& abort) { abort = true; };
    }
    const auto errors = MakeCab(cab, c.cabFile, temp / "src/");
    // Each failure must raise exactly one event and leave no cabinet file behind.
    ASSERT_EQ(errors.size(), 1u) << c.label;
    EXPECT_EQ(errors[0].id, c.expected.id) << c.label;
    EXPECT_EQ(errors[0].apiCode, c.expected.apiCode) << c.label;
    EXPECT_EQ(errors[0].text, c.expected.text) << c.label;
    EXPECT_FALSE(std::filesystem::exists(c.cabFile)) << c.label;
  }
  // A handler that clears the way for an existing cabinet lets the run go on.
  WriteFile(temp / "again.cab", "old");
  TkFwCAB cab;
  cab.CabFile = temp / "again.cab";
  cab.AddFiles.push_back(temp / "src/*");
  int asked = 0;
  // The handler must be asked exactly once, with the existing-cabinet identifier. Removing the
  // file and setting action to 1 lets the run continue and write a cabinet that cabextract then
  // tests.
  cab.OnErrorNotify = [&](TkFwCAB&, int id, int, const std::string&, int& action) {
    EXPECT_EQ(id, kCabErrCabinetExists);
    ++asked;
    std::filesystem::remove(temp / "again.cab");
    action = 1;
  };
  cab.MakeCabinet();
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(RunProgram({"cabextract", "-t", temp / "again.cab"}).exitCode, 0);
}

TEST(CabinetWriter, ALinkBackUpTheTreeIsNotFollowedForever) {
  TempFolder temp;
  WriteFile(temp / "src/a.txt", "alpha");
  WriteFile(temp / "src/sub/b.txt", "bravo");
  // loop points back to src, so following it would walk src again without end.
  std::filesystem::create_directory_symlink(temp / "src", temp / "src/sub/loop");
  TkFwCAB cab;
  ASSERT_TRUE(MakeCab(cab, temp / "loop.cab", temp / "src/").empty());
  TkFwUNCAB uncab;
  const ExtractResult result = ExtractAll(uncab, temp / "loop.cab", temp / "out/");
  EXPECT_TRUE(result.errors.empty());
  // The expected tree has no entries under sub/loop, so the link is not descended even once, and
  // the run must still raise no errors.
  EXPECT_EQ(ReadTree(temp / "out/"),
            (std::map<std::string, std::string>{{"a.txt", "alpha"}, {"sub/b.txt", "bravo"}}));
}

TEST(CabinetWriter, AbortInMinorStatusWithAHandlerRaises801AndEndsTheRun) {
  TempFolder temp;
  WriteFile(temp / "src/a.bin", MixedBytes(100000, 5));
  WriteFile(temp / "src/b.bin", MixedBytes(100000, 6));
  TkFwCAB cab;
  // abort is set only once a.bin reports progress above zero, so the run stops partway through a
  // file.
  cab.OnMinorStatus = [](TkFwCAB&, const std::string& name, int percent, bool& abort) {
    if (name.find("a.bin") != std::string::npos && percent > 0) abort = true;
  };
  const auto errors = MakeCab(cab, temp / "abort.cab", temp / "src/");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].id, kCabErrUserAbort);
  EXPECT_EQ(errors[0].text, "User abort");
  // An aborted run must leave no cabinet behind.
  EXPECT_FALSE(std::filesystem::exists(temp / "abort.cab"));
}

TEST(CabinetWriter, ScrambledCabinetIsThePlainOneXoredWithTheKeysComplement) {
  TempFolder temp;
  WriteFile(temp / "src/a.txt", MixedBytes(50000, 9));
  TkFwCAB plain;
  plain.CompType = ctNone;
  plain.AddFiles.push_back(temp / "src/*");
  plain.CabFile = temp / "plain.cab";
  plain.MakeCabinet();
  TkFwCAB scrambled;
  scrambled.CompType = ctNone;
  scrambled.AddFiles.push_back(temp / "src/*");
  scrambled.CabFile = temp / "scrambled.cab";
  scrambled.Password = "Key7";
  scrambled.MakeCabinet();
  const std::string a = ReadFile(temp / "plain.cab");
  const std::string b = ReadFile(temp / "scrambled.cab");
  ASSERT_EQ(a.size(), b.size());
  // More than 40 bytes guarantees that bytes 32 and 33 exist and that bytes past them are compared
  // as well.
  ASSERT_GT(a.size(), 40u);
  // The set identifier (bytes 32, 33) is drawn at random per cabinet.
  for (size_t q = 0; q < a.size(); ++q) {
    if (q == 32 || q == 33) continue;
    // Each byte is XORed with the complement of the key character at q % 4. For example, at q = 0
    // the key character is 'K' (0x4B), whose complement is 0xB4; the cabinet signature byte 'M'
    // (0x4D) becomes 0xF9. The cast keeps the low 8 bits of the promoted int.
    const auto expected = static_cast<char>(a[q] ^ ~std::string("Key7")[q % 4]);
    ASSERT_EQ(b[q], expected) << "byte " << q;
  }
}

}  // namespace
}  // namespace ziv::testing
