/*
 * Tests StripRelocations on copies of the kit's stub. A successful call must remove the base
 * relocation table and set the stripped flag. The raw bytes of the table's section are cut out and
 * every later byte moves back by that size. The file's modification time and permissions stay as
 * they were, and no backup file is left behind. Results are read back both through ParsePeImage,
 * via Headers, and through pefile. Cases it must refuse, and a rewrite that fails partway under a
 * file-size limit, must leave the file byte for byte as it was.
 */
#include "peres/relocations.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <csignal>

#include "peres/byte_source.h"
#include "peres/pe_image.h"
#include "pe_test_support.h"

namespace ziv {
namespace {

using test::ScratchDir;

// Parses only the headers of an in-memory copy, so each check sees the bytes actually written to
// disk.
PeImage Headers(const std::vector<uint8_t>& bytes) {
  MemorySource source(bytes);
  return ParsePeImage(source);
}

struct timespec ModifiedTime(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mtim;
}

// UTIME_OMIT keeps the access time; the modification time gets a nonzero nanosecond part so the
// test can tell whether the rewrite keeps sub-second precision.
void SetModifiedTime(const std::string& path, time_t seconds) {
  struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 123456789}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

TEST(StripRelocations, RemovesTheTableAndShiftsLaterSections) {
  ScratchDir dir;
  std::string stub;
  ZIV_COPY_KIT_FILE(dir, "interop/velstub.exe", "stub.exe", stub);
  // A known time set before stripping, so the checks after the call can see whether it was carried
  // over.
  SetModifiedTime(stub, 1234567890);
  const std::vector<uint8_t> before = test::ReadAll(stub);
  const PeImage old = Headers(before);
  ASSERT_FALSE(old.characteristics & pe::kRelocsStripped);
  const PeDataDirectory reloc = old.Directory(pe::kDirectoryBaseReloc);
  ASSERT_NE(reloc.size, 0u);

  ASSERT_TRUE(StripRelocations(stub));

  const std::vector<uint8_t> after = test::ReadAll(stub);
  const PeImage now = Headers(after);
  EXPECT_TRUE(now.characteristics & pe::kRelocsStripped);
  EXPECT_EQ(now.Directory(pe::kDirectoryBaseReloc).rva, 0u);
  EXPECT_EQ(now.Directory(pe::kDirectoryBaseReloc).size, 0u);
  uint32_t cutAt = 0;
  uint32_t cutSize = 0;
  // The relocation section is the one whose virtual address equals the directory's RVA; only that
  // section drops to zero raw bytes, while every other section keeps its raw size.
  for (size_t i = 0; i < old.sections.size(); ++i) {
    if (old.sections[i].virtualAddress == reloc.rva) {
      cutAt = old.sections[i].pointerToRawData;
      cutSize = old.sections[i].sizeOfRawData;
      EXPECT_EQ(now.sections[i].sizeOfRawData, 0u);
    } else {
      EXPECT_EQ(now.sections[i].sizeOfRawData, old.sections[i].sizeOfRawData);
    }
  }
  ASSERT_NE(cutSize, 0u);
  // The file shrinks by exactly the raw size of the removed section, so no padding is added or
  // left behind.
  EXPECT_EQ(after.size(), before.size() - cutSize);
  // The bytes before and after the cut are the old ones (headers aside).
  EXPECT_TRUE(std::equal(before.begin() + 0x400, before.begin() + cutAt, after.begin() + 0x400));
  // The bytes that followed the cut now start where the cut began.
  EXPECT_TRUE(std::equal(before.begin() + cutAt + cutSize, before.end(), after.begin() + cutAt));
  struct timespec time = ModifiedTime(stub);
  EXPECT_EQ(time.tv_sec, 1234567890);
  EXPECT_EQ(time.tv_nsec, 123456789);
  EXPECT_FALSE(std::filesystem::exists(stub + ".bak"));
  EXPECT_EQ(std::filesystem::status(stub).permissions(),
            std::filesystem::status(test::KitFile("interop/velstub.exe")).permissions());

  test::PeFacts facts = test::DescribeWithPefile(stub);
  EXPECT_TRUE(facts.All("warning").empty()) << facts.Get("warning");
  EXPECT_EQ(facts.Get("raw_data_in_file"), "1");
  // pefile prints no relocation_blocks line at all once the table is gone.
  EXPECT_EQ(facts.Get("relocation_blocks"), "<missing>");
  // Stripping twice changes nothing the second time.
  EXPECT_FALSE(StripRelocations(stub));
  // The second call returns false and writes nothing, so the bytes match the first result.
  EXPECT_EQ(test::ReadAll(stub), after);
}

TEST(StripRelocations, LaterSectionsMoveBack) {
  // Relocations in the middle: a section behind the table moves back by its size.
  ScratchDir dir;
  std::string stub;
  ZIV_COPY_KIT_FILE(dir, "interop/velstub.exe", "stub.exe", stub);
  std::vector<uint8_t> bytes = test::ReadAll(stub);
  PeImage image = Headers(bytes);
  // Relies on the stub's last two sections being .rsrc followed by .reloc.
  size_t relocIndex = image.sections.size() - 1;
  size_t rsrcIndex = relocIndex - 1;
  ASSERT_EQ(image.sections[relocIndex].Name(), ".reloc");
  ASSERT_EQ(image.sections[rsrcIndex].Name(), ".rsrc");
  // Swap the two sections' places in the file (the table keeps address order).
  PeSection& rsrc = image.sections[rsrcIndex];
  PeSection& reloc = image.sections[relocIndex];
  std::vector<uint8_t> rsrcData(bytes.begin() + rsrc.pointerToRawData,
                                bytes.begin() + rsrc.pointerToRawData + rsrc.sizeOfRawData);
  std::vector<uint8_t> relocData(bytes.begin() + reloc.pointerToRawData,
                                 bytes.begin() + reloc.pointerToRawData + reloc.sizeOfRawData);
  // Relocation data goes to where .rsrc began and the resources follow it, so in the file .reloc
  // now precedes .rsrc.
  uint32_t start = rsrc.pointerToRawData;
  std::copy(relocData.begin(), relocData.end(), bytes.begin() + start);
  std::copy(rsrcData.begin(), rsrcData.end(), bytes.begin() + start + relocData.size());
  reloc.pointerToRawData = start;
  rsrc.pointerToRawData = start + static_cast<uint32_t>(relocData.size());
  // The bytes were edited by hand, so the header carries no checksum rather than a stale one.
  image.checkSum = 0;
  WritePeHeaders(image, bytes);
  test::WriteAll(stub, bytes);

  ASSERT_TRUE(StripRelocations(stub));
  PeImage now = Headers(test::ReadAll(stub));
  // With the table gone, .rsrc moves back to the offset where the relocation data began.
  EXPECT_EQ(now.sections[rsrcIndex].pointerToRawData, start);
  test::PeFacts facts = test::DescribeWithPefile(stub);
  EXPECT_TRUE(facts.All("warning").empty()) << facts.Get("warning");
  EXPECT_EQ(facts.Get("version_040904e4_ProductName"), "Quillmark");  // resources still readable
}

// Every path here must make StripRelocations return false, leave the bytes unchanged and create no
// backup.
TEST(StripRelocations, LeavesDllsStrippedFilesAndLowBasesAlone) {
  ScratchDir dir;
  std::string dll;
  std::string stripped;
  std::string lowBase;
  ZIV_COPY_KIT_FILE(dir, "interop/vel.dll", "vel.dll", dll);
  ZIV_COPY_KIT_FILE(dir, "interop/velstub.exe", "stripped.exe", stripped);
  ZIV_COPY_KIT_FILE(dir, "interop/velstub.exe", "low.exe", lowBase);
  {
    std::vector<uint8_t> bytes = test::ReadAll(stripped);
    PeImage image = Headers(bytes);
    // Only the header flag is set; the relocation table itself stays in the file.
    image.characteristics |= pe::kRelocsStripped;
    WritePeHeaders(image, bytes);
    test::WriteAll(stripped, bytes);
  }
  {
    std::vector<uint8_t> bytes = test::ReadAll(lowBase);
    PeImage image = Headers(bytes);
    // In a PE32 optional header, offset 28 holds the image base; 0x10000 is written there as the
    // low base.
    PutU32(bytes, image.OptionalHeaderOffset() + 28, 0x10000);
    test::WriteAll(lowBase, bytes);
  }
  std::string notPe = dir.File("text.exe");
  test::WriteAll(notPe, {'M', 'Z', 0, 0});
  // missing.exe is never created, so ReadAll gives an empty vector both before and after.
  for (const std::string& path : {dll, stripped, lowBase, notPe, dir.File("missing.exe")}) {
    SCOPED_TRACE(path);
    std::vector<uint8_t> before = test::ReadAll(path);
    EXPECT_FALSE(StripRelocations(path));
    EXPECT_EQ(test::ReadAll(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
  }
}

TEST(StripRelocations, FailedRewriteRestoresTheOriginal) {
  ScratchDir dir;
  std::string stub;
  ZIV_COPY_KIT_FILE(dir, "interop/velstub.exe", "stub.exe", stub);
  // The stale backup must not be taken for the original.
  test::WriteAll(stub + ".bak", {'o', 'l', 'd'});  // a stale backup is replaced, not restored
  const std::vector<uint8_t> before = test::ReadAll(stub);
  // The file-size limit lets the new file grow only part of the way.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
  // process.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // A 4096-byte soft limit lets the rewrite start but stops it before it finishes.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool changed = StripRelocations(stub);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(changed);
  EXPECT_EQ(test::ReadAll(stub), before);
  EXPECT_FALSE(std::filesystem::exists(stub + ".bak"));
}

}  // namespace
}  // namespace ziv
