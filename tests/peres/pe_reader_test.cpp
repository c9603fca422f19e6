// Damaged input: every reader either succeeds or fails with an error of its
// own, and none of them reads outside its input or loops.
#include <gtest/gtest.h>

#include "peres/file_version.h"
#include "peres/image_resources.h"
#include "peres/pe_image.h"
#include "peres/resource_tree.h"
#include "peres/resource_update.h"
#include "peres/tfile.h"
#include "peres/version_resource.h"
#include "peres/version_update.h"
#include "pe_test_support.h"
#include "synthetic_pe.h"

namespace ziv {
namespace {

using test::ScratchDir;

std::vector<uint8_t> KitStub() { return test::ReadAll(test::KitFile("interop/velstub.exe")); }

TEST(PeReader, TruncatedStubsFailCleanly) {
  std::vector<uint8_t> stub = KitStub();
  if (stub.empty()) GTEST_SKIP() << "kit not built";
  ScratchDir dir;
  std::string path = dir.File("cut.exe");
  int failures = 0;
  for (size_t size = 0; size < stub.size(); size += 61) {
    SCOPED_TRACE(size);
    std::vector<uint8_t> cut(stub.begin(), stub.begin() + static_cast<std::ptrdiff_t>(size));
    try {
      MemorySource source(cut);
      PeImage image = ParsePeImage(source);
      ResourceTree tree = ReadResourceTree(source, image);
      ReplaceImageResources(cut, tree);
    } catch (const Error&) {
      ++failures;
    }
    test::WriteAll(path, cut);
    // The resource section ends near the end of the file, so only the last cuts
    // keep a readable version; none may crash or claim another version.
    std::string version = ReadFileVersion(path);
    EXPECT_TRUE(version == "0.0.0.0" || version == "1.0.0.0") << version;
    // Cuts behind the version resource still allow the update; the others fail.
    bool updated = true;
    try {
      UpdateVersionResourceOrThrow(path, "2.0", "a", "b", "c");
    } catch (const Error&) {
      updated = false;
    }
    EXPECT_EQ(ReadFileVersion(path), updated ? "2.0.0.0" : version);
  }
  EXPECT_GT(failures, 0);
}

TEST(PeReader, DirectoryLoopsAndSharedTablesAreRejected) {
  ResourceTree tree = test::TreeWithVersion(test::VersionResource(0x10000, 0, u"1.0"));
  std::vector<uint8_t> image = test::SyntheticImage(tree, false);
  // Root table at 0x200: its single entry's target at 0x200 + 16 + 4. Point the
  // type entry back at the root itself.
  std::vector<uint8_t> loop = image;
  PutU32(loop, 0x200 + 20, 0x80000000u);
  MemorySource source(loop);
  PeImage parsed = ParsePeImage(source);
  EXPECT_THROW(ReadResourceTree(source, parsed), PeFormatError);
  EXPECT_FALSE(FindResourceData(source, parsed, 16, 1).has_value());
  // Writing a fresh tree over the damaged one repairs it.
  std::vector<uint8_t> repaired = ReplaceImageResources(loop, tree);
  MemorySource fixed(repaired);
  EXPECT_EQ(ReadResourceTree(fixed, ParsePeImage(fixed)).types.size(), 1u);
}

TEST(PeReader, AbsurdSizesFailWithoutHugeAllocations) {
  ResourceTree tree = test::TreeWithVersion(test::VersionResource(0x10000, 0, u"1.0"));
  std::vector<uint8_t> image = test::SyntheticImage(tree, false);
  MemorySource clean(image);
  PeImage parsed = ParsePeImage(clean);
  auto entry = FindResourceData(clean, parsed, 16, 1);
  ASSERT_TRUE(entry.has_value());
  // The data entry is found by the RVA and size it records.
  size_t dataEntryAt = 0;
  for (size_t at = 0x200; at + 16 <= image.size(); at += 4) {
    if (GetU32(image, at) == entry->rva && GetU32(image, at + 4) == entry->size) {
      dataEntryAt = at;
      break;
    }
  }
  ASSERT_NE(dataEntryAt, 0u);
  struct Damage {
    const char* what;
    size_t offset;
    uint32_t value;
    bool wide;
  };
  const Damage damages[] = {
      {"data size", dataEntryAt + 4, 0xFFFFFFF0u, true},
      {"data rva", dataEntryAt, 0x7FFFFFF0u, true},
      {"entry count", 0x200 + 14, 0xFFFF, false},
      {"section count", 0x40 + 6, 0xFFFF, false},
      {"optional header size", 0x40 + 20, 0xFFFF, false},
      {"pe offset", 60, 0xFFFFFFF0u, true},
  };
  ScratchDir dir;
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    std::vector<uint8_t> bad = image;
    if (d.wide) {
      PutU32(bad, d.offset, d.value);
    } else {
      PutU16(bad, d.offset, static_cast<uint16_t>(d.value));
    }
    bool failed = false;
    try {
      MemorySource source(bad);
      PeImage p = ParsePeImage(source);
      ReadResourceTree(source, p);
    } catch (const Error&) {
      failed = true;
    }
    EXPECT_TRUE(failed);
    test::WriteAll(dir.File("bad.dll"), bad);
    EXPECT_EQ(ReadFileVersion(dir.File("bad.dll")), "0.0.0.0");
  }
}

TEST(PeReader, VersionNodesWithBrokenLengthsAreRejected) {
  std::vector<uint8_t> good = test::VersionResource(0x10002, 0x30004, u"1.2.3.4");
  VersionNode root = ParseVersionResource(good);
  ASSERT_TRUE(ReadFixedFileVersion(good, root).has_value());
  EXPECT_EQ(ReadFixedFileVersion(good, root)->high, 0x10002u);

  std::vector<uint8_t> zeroLength = good;
  PutU16(zeroLength, 0, 0);
  EXPECT_THROW(ParseVersionResource(zeroLength), PeFormatError);
  std::vector<uint8_t> unterminated(good.begin(), good.begin() + 20);  // key cut short
  PutU16(unterminated, 0, 20);
  EXPECT_THROW(ParseVersionResource(unterminated), PeFormatError);
  // A root claiming more than there is is read only as far as the data goes.
  std::vector<uint8_t> overlong = good;
  PutU16(overlong, 0, 0xFFFF);
  EXPECT_NO_THROW(ParseVersionResource(overlong));
  // Children nested far deeper than any real resource.
  std::vector<uint8_t> deep = test::StringNode(u"X", u"v");
  for (int i = 0; i < 20; ++i) deep = test::VersionNodeBytes(u"N", 1, {}, 0, {deep});
  EXPECT_THROW(ParseVersionResource(deep), PeFormatError);
}

}  // namespace
}  // namespace ziv

namespace ziv {
namespace {

TEST(PeReader, BogusDebugDirectoryInTheHeadersIsLeftAlone) {
  // Found by fuzzing: a debug directory entry pointing into the headers made
  // the writer "fix" header fields as if they were file offsets.
  ResourceTree tree = test::TreeWithVersion(test::VersionResource(0x10000, 0, u"1.0"));
  std::vector<uint8_t> image = test::SyntheticImage(tree, false);
  const size_t directories = 0x40 + 24 + 96;
  PutU32(image, directories + 2 * 8, 0);
  PutU32(image, directories + 2 * 8 + 4, 0);
  PutU32(image, directories + 6 * 8, 0x40);  // over the PE header itself
  PutU32(image, directories + 6 * 8 + 4, 28 * 4);
  const std::vector<uint8_t> headersBefore(image.begin(), image.begin() + 0x40 + 24 + 96);
  std::vector<uint8_t> rebuilt = ReplaceImageResources(image, tree);
  MemorySource source(rebuilt);
  PeImage parsed = ParsePeImage(source);
  EXPECT_EQ(parsed.magic, pe::kMagicPe32);
  EXPECT_EQ(ReadResourceTree(source, parsed).types.size(), 1u);
  // Everything up to the data directories is as it was, but for the checksum.
  std::vector<uint8_t> headersAfter(rebuilt.begin(), rebuilt.begin() + 0x40 + 24 + 96);
  PutU32(headersAfter, 0x40 + 24 + 64, 0);
  PutU32(headersAfter, 0x40 + 4 + 2, GetU32(headersBefore, 0x40 + 4 + 2));    // section count grew
  PutU32(headersAfter, 0x40 + 24 + 8, GetU32(headersBefore, 0x40 + 24 + 8));  // initialized data
  PutU32(headersAfter, 0x40 + 24 + 56, GetU32(headersBefore, 0x40 + 24 + 56));  // image size
  EXPECT_EQ(headersAfter, headersBefore);
}

}  // namespace
}  // namespace ziv

namespace ziv {
namespace {

TEST(PeReader, AbsurdHeaderValuesDoNotInflateTheOutput) {
  // Found by fuzzing: a header size of gigabytes made the writer allocate them.
  ResourceTree tree = test::TreeWithVersion(test::VersionResource(0x10000, 0, u"1.0"));
  const size_t optional = 0x40 + 24;
  for (auto [offset, value] :
       {std::pair<size_t, uint32_t>{optional + 60, 0xFFFF0000u},  // SizeOfHeaders
        std::pair<size_t, uint32_t>{optional + 36, 0x40000000u},  // FileAlignment
        std::pair<size_t, uint32_t>{optional + 32, 0x80000000u},  // SectionAlignment
        std::pair<size_t, uint32_t>{optional + 60, 0}}) {         // headers "empty"
    SCOPED_TRACE(offset);
    std::vector<uint8_t> image = test::SyntheticImage(tree, false);
    PutU32(image, optional + 96 + 16, 0);  // no resources: the writer appends a section
    PutU32(image, offset, value);
    std::vector<uint8_t> rebuilt;
    try {
      rebuilt = ReplaceImageResources(image, tree);
    } catch (const PeFormatError&) {
      continue;
    }
    EXPECT_LT(rebuilt.size(), image.size() + 0x10000);
    MemorySource source(rebuilt);
    EXPECT_NO_THROW(ReadResourceTree(source, ParsePeImage(source)));
  }
}

}  // namespace
}  // namespace ziv
