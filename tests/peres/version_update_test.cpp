/*
 * Tests for rewriting a PE file's version resource in place. They parse a product version text
 * into the two 32-bit halves of the fixed file version, update kit stubs and check the result with
 * pefile, and cut texts to the room the placeholders leave. They also check that damaged files are
 * rejected with one message per check and that their bytes stay untouched. FindVersionPath walks
 * the resource directory by hand to find each field the damage table changes, so its offsets
 * follow the stub's real layout.
 */
#include "peres/version_update.h"

#include <gtest/gtest.h>

#include <functional>

#include "peres/byte_source.h"
#include "peres/file_version.h"
#include "peres/pe_image.h"
#include "peres/resource_locator.h"
#include "peres/tfile.h"
#include "pe_test_support.h"

namespace ziv {
namespace {

using test::ScratchDir;

// Each dot-separated part fills 16 bits, the first two making high and the next two low. Extra
// parts are ignored, spaces are trimmed, and a missing part counts as zero, so "7" gives
// 0x00070000. A part that is empty, not a number or above 65535 zeroes its own half and the half
// after it, so "1.2.x.4" keeps high 0x00010002 but low becomes 0.
TEST(ParseProductVersion, HalvesStopAtTheFirstBadPart) {
  struct Case {
    const char* text;
    uint32_t high;
    uint32_t low;
  };
  const Case cases[] = {
      {"3.1", 0x00030001, 0},
      {"1.2.3.4.5", 0x00010002, 0x00030004},
      {"1.x.3.4", 0, 0},
      {"1.2.x.4", 0x00010002, 0},
      {"7", 0x00070000, 0},
      {"", 0, 0},
      {" 10 . 20 .30.40 ", 0x000A0014, 0x001E0028},
      {"65535.65535.65535.65535", 0xFFFFFFFF, 0xFFFFFFFF},
      {"65536.1", 0, 0},
      {"1.2.3.-4", 0x00010002, 0},
      {"1..3.4", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ProductFileVersion v = ParseProductVersion(c.text);
    EXPECT_EQ(v.high, c.high);
    EXPECT_EQ(v.low, c.low);
  }
}

struct StubCase {
  const char* productVersion;
  const char* fileVersion;
};

class VersionUpdateOnStub : public ::testing::TestWithParam<StubCase> {};

// The product version sets both the FileVersion string and the fixed file version. The product
// version and ProductName keep the stub's values, and the file keeps its size because the update
// writes over the existing resource.
TEST_P(VersionUpdateOnStub, WritesStringsAndFixedVersion) {
  ScratchDir dir;
  std::string stub;
  ZIV_COPY_KIT_FILE(dir, "interop/velstub.exe", "stub.exe", stub);
  const StubCase& c = GetParam();
  size_t sizeBefore = test::ReadAll(stub).size();
  UpdateVersionResource(stub, c.productVersion, "Acme", "Acme Tool Setup", "(c) Acme");
  test::PeFacts facts = test::DescribeWithPefile(stub);
  test::ExpectValidImage(facts);
  EXPECT_EQ(facts.Get("file_version"), c.fileVersion);
  EXPECT_EQ(facts.Get("product_version"), "1.0.0.0");  // left as the stub had it
  // Shorter texts replace longer placeholders completely.
  EXPECT_EQ(facts.Get("version_040904e4_CompanyName"), "Acme");
  EXPECT_EQ(facts.Get("version_040904e4_FileDescription"), "Acme Tool Setup");
  EXPECT_EQ(facts.Get("version_040904e4_FileVersion"), c.productVersion);
  EXPECT_EQ(facts.Get("version_040904e4_LegalCopyright"), "(c) Acme");
  EXPECT_EQ(facts.Get("version_040904e4_ProductName"), "Quillmark");
  EXPECT_EQ(ReadFileVersion(stub), c.fileVersion);
  EXPECT_EQ(test::ReadAll(stub).size(), sizeBefore);
}

INSTANTIATE_TEST_SUITE_P(ProductVersions, VersionUpdateOnStub,
                         ::testing::Values(StubCase{"3.1", "3.1.0.0"},
                                           StubCase{"1.2.3.4.5", "1.2.3.4"},
                                           StubCase{"1.x.3.4", "0.0.0.0"},
                                           StubCase{"1.2.x.4", "1.2.0.0"}, StubCase{"7", "7.0.0.0"},
                                           StubCase{"10.20.300.4000", "10.20.300.4000"}));

TEST(VersionUpdate, TextsAreConvertedAndCutToTheRoomThereIs) {
  ScratchDir dir;
  std::string stub;
  ZIV_COPY_KIT_FILE(dir, "dependent.exe", "sfx.exe", stub);
  std::string longName(300, 'N');
  UpdateVersionResource(stub, "2.0", longName, "M\xfcller Werkzeuge",
                        "\xc2\xa9 M\xc3\xbcller GmbH");
  test::PeFacts facts = test::DescribeWithPefile(stub);
  test::ExpectValidImage(facts);
  EXPECT_EQ(facts.Get("version_040904e4_CompanyName"),
            std::string(128, 'N'));  // the placeholder's length
  EXPECT_EQ(facts.Get("version_040904e4_FileDescription"),
            "M\xc3\xbcller Werkzeuge");  // Windows-1252 input
  EXPECT_EQ(facts.Get("version_040904e4_LegalCopyright"),
            "\xc2\xa9 M\xc3\xbcller GmbH");  // UTF-8 input
  EXPECT_EQ(facts.Get("file_version"), "2.0.0.0");
  // A second update over the first: the room is what the last text left.
  UpdateVersionResource(stub, "2.1", "Acme", "Tool", "(c)");
  facts = test::DescribeWithPefile(stub);
  EXPECT_EQ(facts.Get("version_040904e4_CompanyName"), "Acme");
  EXPECT_EQ(facts.Get("file_version"), "2.1.0.0");
}

// Offsets of the version resource's directory path in a kit stub.
struct VersionPath {
  uint64_t peOffset = 0;
  uint64_t sectionHeader = 0;  // of the resource section
  uint64_t sectionRaw = 0;
  // RVA of the resource section, used to turn the data entry's RVA into a file offset.
  uint32_t sectionRva = 0;
  uint64_t typeEntry = 0;      // root entry of type 16
  uint64_t nameEntry = 0;      // entry of name 1
  uint64_t languageEntry = 0;  // first language entry
  uint64_t dataEntry = 0;
  // File offset of the version resource's bytes, where the header of its root node starts.
  uint64_t data = 0;
};

// Finds the resource section as the one whose RVA equals data directory 2's RVA. Every later step
// reads raw bytes from there, so a missing type entry makes the other offsets meaningless, which
// the caller's ASSERT on typeEntry guards against.
VersionPath FindVersionPath(const std::vector<uint8_t>& file) {
  MemorySource source(file);
  PeImage image = ParsePeImage(source);
  VersionPath p;
  p.peOffset = image.peOffset;
  for (size_t i = 0; i < image.sections.size(); ++i) {
    if (image.sections[i].virtualAddress == image.Directory(2).rva) {
      // Section headers are 40 bytes each, placed one after another in the section table.
      p.sectionHeader = image.SectionTableOffset() + i * 40;
      p.sectionRaw = image.sections[i].pointerToRawData;
      p.sectionRva = image.sections[i].virtualAddress;
    }
  }
  // A resource directory holds the named-entry count at +12 and the id-entry count at +14, then
  // 8-byte entries from +16 with the named ones first. The id entries therefore start after them,
  // and 0 is returned when no id matches.
  auto find = [&](uint64_t dir, uint32_t id) -> uint64_t {
    uint16_t named = GetU16(file, dir + 12);
    uint16_t ids = GetU16(file, dir + 14);
    for (uint32_t i = named; i < uint32_t{named} + ids; ++i) {
      uint64_t e = dir + 16 + i * 8;
      if (GetU32(file, e) == id) return e;
    }
    return 0;
  };
  p.typeEntry = find(p.sectionRaw, 16);
  // The high bit of an entry's second word marks a subdirectory; the remaining bits are its offset
  // from the start of the section.
  p.nameEntry = find(p.sectionRaw + (GetU32(file, p.typeEntry + 4) & 0x7FFFFFFF), 1);
  uint64_t languageDir = p.sectionRaw + (GetU32(file, p.nameEntry + 4) & 0x7FFFFFFF);
  p.languageEntry = languageDir + 16;
  // The language entry's offset has no high bit, so it points at a data entry, whose first word is
  // the data's RVA.
  p.dataEntry = p.sectionRaw + GetU32(file, p.languageEntry + 4);
  // RVA minus section RVA plus raw offset gives the file offset: with the section at RVA 0x3000
  // and raw offset 0x2400, data at RVA 0x3058 lies at 0x2458.
  p.data = p.sectionRaw + (GetU32(file, p.dataEntry) - p.sectionRva);
  return p;
}

TEST(VersionUpdate, DamagedFilesGiveTheirMessagesAndStayUntouched) {
  ScratchDir dir;
  std::string stub;
  ZIV_COPY_KIT_FILE(dir, "interop/velstub.exe", "stub.exe", stub);
  const std::vector<uint8_t> original = test::ReadAll(stub);
  const VersionPath p = FindVersionPath(original);
  ASSERT_NE(p.typeEntry, 0u);
  struct Damage {
    const char* message;
    std::function<void(std::vector<uint8_t>&)> apply;
  };
  const std::string head = "Resource update error: ";
  // Each damage changes one field of a fresh copy. peOffset + 24 is the optional header (a 4-byte
  // signature plus a 20-byte file header), + 96 reaches its data directories for a 32-bit image,
  // and + 16 the third directory, the resources, whose size follows 4 bytes on.
  const Damage damages[] = {
      {"File isn't an EXE file (1)", [](auto& f) { f[0] = 'X'; }},
      {"File isn't a PE file (1)", [](auto& f) { PutU32(f, 60, 0); }},
      {"File isn't a PE file (2)", [&](auto& f) { f[p.peOffset + 2] = 1; }},
      {"File isn't a PE file (3)", [&](auto& f) { PutU16(f, p.peOffset + 20, 240); }},
      {"File isn't a PE file (4)", [&](auto& f) { PutU16(f, p.peOffset + 24, 0x20B); }},
      {"No resources (1)", [&](auto& f) { PutU32(f, p.peOffset + 24 + 96 + 16 + 4, 0); }},
      {"No resources (2)",
       [&](auto& f) { PutU32(f, p.peOffset + 24 + 96 + 16, p.sectionRva + 0x10); }},
      {"No resources (2)", [&](auto& f) { PutU32(f, p.sectionHeader + 16, 0); }},
      {"Can't find resource (1)", [&](auto& f) { PutU32(f, p.typeEntry, 17); }},
      {"Can't find resource (2)", [&](auto& f) { PutU32(f, p.nameEntry, 2); }},
      {"Can't find resource (3).", [&](auto& f) { f[p.languageEntry + 7] |= 0x80; }},
      {"Invalid resource (1)", [&](auto& f) { PutU32(f, p.dataEntry, p.sectionRva - 4); }},
      {"Invalid resource (2)", [&](auto& f) { PutU32(f, p.dataEntry + 4, 0x100000); }},
      {"Unexpected version resource format (1)", [&](auto& f) { f[p.data + 6] = 'W'; }},
      {"Unexpected version resource format (3)", [&](auto& f) { f[p.data + 40] ^= 0xFF; }},
  };
  // Offset 6 of the root node is its first key character, and offset 40 is the fixed part's
  // signature: 6 header bytes plus 16 UTF-16 units for "VS_VERSION_INFO" and its null make 38,
  // padded to 40.
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.message);
    std::vector<uint8_t> bad = original;
    d.apply(bad);
    test::WriteAll(stub, bad);
    try {
      UpdateVersionResourceOrThrow(stub, "9.9", "x", "y", "z");
      ADD_FAILURE() << "no error";
    } catch (const Error& e) {
      EXPECT_EQ(e.what(), head + d.message);
    }
    // Both entry points meet the same error, but this one swallows it; the file must still hold
    // exactly the damaged bytes, so a failed check writes nothing.
    UpdateVersionResource(stub, "9.9", "x", "y", "z");  // swallows the same error
    EXPECT_EQ(test::ReadAll(stub), bad);
  }
  // A missing file is the file error, swallowed as well.
  EXPECT_THROW(UpdateVersionResourceOrThrow(dir.File("missing.exe"), "1", "a", "b", "c"),
               EFileError);
  EXPECT_NO_THROW(UpdateVersionResource(dir.File("missing.exe"), "1", "a", "b", "c"));
}

}  // namespace
}  // namespace ziv
