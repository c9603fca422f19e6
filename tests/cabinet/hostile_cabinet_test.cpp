// Hostile cabinets made here: names that would leave the target folder, lying counts
// and offsets, truncated data and broken LZX streams. Each is refused without a crash,
// a hang, or a file outside the target folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include "archive/extract_name_check.h"
#include "cab_test_support.h"

namespace ziv::testing {
namespace {

// UnsafeStoredName returns a value for any name it refuses. The refused names include rooted,
// drive and UNC forms, '..' parts, empty parts, '.' or blank parts, and dot-only or blank names.
// Names are refused with either separator, while dots inside a name, as in a..b or .hidden, are
// accepted.
TEST(ExtractNameCheck, RefusesNamesThatCouldLeaveTheTarget) {
  const std::vector<std::string> refused = {
      "",    "\\abs.txt", "/abs.txt",     "C:\\x.txt", "C:x.txt",     "\\\\srv\\share\\x",
      "..",  "..\\x.txt", "a\\..\\..\\x", "a\\\\b",    "a\\",         ".",
      "...", " ",         "a\\ . \\b",    "a/../b",    "dir\\.\\file"};
  for (const std::string& name : refused) {
    EXPECT_TRUE(UnsafeStoredName(name).has_value()) << "'" << name << "'";
  }
  const std::vector<std::string> accepted = {"a.txt", "dir\\sub\\a.txt",      ".hidden",
                                             "a..b",  "name with blanks.txt", "x/y.txt"};
  for (const std::string& name : accepted) {
    EXPECT_FALSE(UnsafeStoredName(name).has_value()) << name;
  }
}

// result holds what the extraction reported; outside lists any file that appeared in the case's
// folder other than the cabinet and target/.
struct HostileExtraction {
  ExtractResult result;
  std::map<std::string, std::string> outside;  // what appeared next to the target
};

// Each tag gets its own folder, so cases do not see each other's output.
HostileExtraction ExtractHostile(const TempFolder& temp, const std::string& bytes,
                                 const std::string& tag) {
  const std::string area = temp / (tag + "/");
  const std::string target = area + "target/";
  std::filesystem::create_directories(target);
  WriteFile(area + "hostile.cab", bytes);
  TkFwUNCAB uncab;
  HostileExtraction out;
  // ExtractAll is given the cabinet and the target folder, plus a fourth argument of 0.
  out.result = ExtractAll(uncab, area + "hostile.cab", target, 0);
  out.outside = ReadTree(area);
  out.outside.erase("hostile.cab");
  for (auto it = out.outside.begin(); it != out.outside.end();) {
    // rfind with position 0 is a prefix test; erase returns the next iterator, so the loop
    // advances on both branches.
    it = it->first.rfind("target/", 0) == 0 ? out.outside.erase(it) : std::next(it);
  }
  return out;
}

TEST(HostileCabinet, TraversalNamesAreSkippedWith807) {
  TempFolder temp;
  const std::vector<std::string> names = {
      "..\\escape.txt",      "a\\..\\..\\escape2.txt", "\\rooted.txt", "C:\\drive.txt",
      "\\\\srv\\s\\unc.txt", "a\\\\empty.txt",         "...",          " \\blank.txt"};
  std::vector<RawFile> files;
  // Every hostile name carries its own payload, so any escaped file would show up as a distinct
  // file outside the target.
  for (const std::string& name : names) files.push_back({name, "payload of " + name});
  files.push_back({"good\\kept.txt", "kept"});
  const HostileExtraction done = ExtractHostile(temp, RawCabinet(files), "names");
  EXPECT_TRUE(done.outside.empty());
  int refusals = 0;
  for (const ErrorEvent& e : done.result.errors) {
    EXPECT_EQ(e.id, kUncabErrFileOperation);
    EXPECT_NE(e.text.find("Refused to extract"), std::string::npos) << e.text;
    ++refusals;
  }
  // Every event was checked above to be a refusal, so this count means one refusal per hostile
  // name and no other errors.
  EXPECT_EQ(refusals, static_cast<int>(names.size()));
  // The good entry must still be extracted after the refusals.
  EXPECT_EQ(ReadTree(temp / "names/target/"),
            (std::map<std::string, std::string>{{"good/kept.txt", "kept"}}));
}

TEST(HostileCabinet, NamesThroughASymbolicLinkAreRefused) {
  TempFolder temp;
  std::filesystem::create_directories(temp / "link/target");
  std::filesystem::create_directories(temp / "link/elsewhere");
  // target/door is a link to elsewhere; the cabinet tries to write through it and then to replace
  // it with a plain file.
  ASSERT_EQ(symlink((temp / "link/elsewhere").c_str(), (temp / "link/target/door").c_str()), 0);
  WriteFile(temp / "link/hostile.cab",
            RawCabinet({{"door\\planted.txt", "planted"}, {"door", "replaced link"}}));
  TkFwUNCAB uncab;
  const ExtractResult result =
      ExtractAll(uncab, temp / "link/hostile.cab", temp / "link/target/", 0);
  EXPECT_TRUE(ReadTree(temp / "link/elsewhere").empty());
  // One error is expected for each entry, and the link must survive untouched.
  ASSERT_EQ(result.errors.size(), 2u);
  EXPECT_EQ(result.errors[0].id, kUncabErrFileOperation);
  EXPECT_TRUE(std::filesystem::is_symlink(temp / "link/target/door"));
}

// Fields of the raw cabinet's header, by offset.
constexpr size_t kCabinetSizeField = 8;
constexpr size_t kFileCountField = 28;
constexpr size_t kDataOffsetField = 36;

// Writes value in little-endian order, the byte order of the cabinet header fields.
void Put32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}
void Put16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

TEST(HostileCabinet, LyingHeadersAndTruncatedDataAreRefused) {
  TempFolder temp;
  const std::string good = RawCabinet({{"a.txt", std::string(3000, 'a')}, {"b.txt", "bee"}});
  struct Case {
    const char* label;
    std::string bytes;
  };
  std::vector<Case> cases;
  {
    std::string b = good;
    // 60000 files are claimed where two exist.
    Put16(b, kFileCountField, 60000);
    cases.push_back({"too-many-files", b});
  }
  {
    std::string b = good;
    // The data offset is pointed far past the end of the file.
    Put32(b, kDataOffsetField, 0x7FFFFFF0);
    cases.push_back({"data-past-end", b});
  }
  cases.push_back({"truncated-block", good.substr(0, good.size() - 1000)});
  cases.push_back({"truncated-header", good.substr(0, 30)});
  {
    std::string b = good;
    // The header claims the largest possible size while 10 bytes are cut from the end.
    Put32(b, kCabinetSizeField, 0xFFFFFFFF);
    b.resize(b.size() - 10);
    cases.push_back({"short-of-its-size", b});
  }
  {
    // A name without its terminating zero runs past 255 characters.
    std::string longName(300, 'n');
    cases.push_back({"overlong-name", RawCabinet({{longName, "x"}})});
  }
  {
    std::vector<RawFile> files = {{"big.txt", std::string(1000, 'z')}};
    std::string b = RawCabinet(files);
    // The file claims more bytes than the folder holds.
    Put32(b, ziv::cab::kHeaderSize + ziv::cab::kFolderSize, 5000000);
    cases.push_back({"file-longer-than-folder", b});
  }
  for (const Case& c : cases) {
    const HostileExtraction done = ExtractHostile(temp, c.bytes, c.label);
    EXPECT_TRUE(done.outside.empty()) << c.label;
    // Any error is enough; what matters is that nothing was written outside the target.
    EXPECT_FALSE(done.result.errors.empty()) << c.label;
  }
}

TEST(HostileCabinet, BrokenLzxStreamsFailWithoutCrashing) {
  TempFolder temp;
  std::vector<std::string> streams;
  // Header bit, then a verbatim block claiming 0xFFFFFF bytes with garbage trees.
  streams.push_back(std::string("\x00\x3f\xff\xff", 4) + std::string(200, '\xff'));
  // An uncompressed block whose length runs past the data.
  streams.push_back(std::string("\x00\x70\x00\x80", 4) + std::string(100, '\x11'));
  // Noise.
  std::string noise;
  // The pattern is fixed, so failures reproduce.
  for (int i = 0; i < 3000; ++i) noise.push_back(static_cast<char>(i * 37 + (i >> 2)));
  streams.push_back(noise);
  int n = 0;
  for (const std::string& stream : streams) {
    const std::vector<RawFile> files = {{"x.bin", std::string(4000, 'q')}};
    // The stream replaces the folder's compressed data, while the file entry still claims 4000
    // bytes.
    const std::string bytes = RawCabinet(files, 0x1503 /* LZX, window 21 */, &stream);
    const HostileExtraction done = ExtractHostile(temp, bytes, "lzx" + std::to_string(n++));
    EXPECT_TRUE(done.outside.empty());
    ASSERT_FALSE(done.result.errors.empty());
    // The last event must be an extraction failure.
    EXPECT_EQ(done.result.errors.back().id, kUncabErrExtraction);
  }
}

}  // namespace
}  // namespace ziv::testing
