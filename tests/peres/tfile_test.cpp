/*
 * Tests for the file wrapper TFile against real files in a scratch folder. They cover each
 * creation disposition, the errors it raises with their codes and texts, read and write access,
 * 64-bit seeking, the end-of-file and write-fault codes for short exact reads and writes, and
 * borrowing a handle without closing it. Each test builds its own ScratchDir, so the tests share
 * no files. The creation and access values are handed to the constructor as plain ints.
 */
#include "peres/tfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "pe_test_support.h"

namespace ziv {
namespace {

using test::ReadAll;
using test::ScratchDir;
using test::WriteAll;

// Creation dispositions as numbered by the constructor's second argument; a value outside 0 to 4
// is rejected, as AccessIsEnforced checks with 7.
enum Creation {
  kCreateAlways = 0,
  kCreateNew = 1,
  kOpenExisting = 2,
  kOpenAlways = 3,
  kTruncateExisting = 4
};
enum Access { kRead = 0, kWrite = 1, kReadWrite = 2 };

// One row of the disposition table: whether the file is there before, whether opening succeeds,
// and the size seen afterwards, where 0 means truncated or newly created and 5 means the earlier
// content was kept.
struct DispositionCase {
  int creation;
  bool fileExists;
  bool opens;
  size_t sizeAfter;  // of a 5-byte file when it existed
};

TEST(TFile, CreationDispositionsMatchTheirTable) {
  const DispositionCase cases[] = {
      {kCreateAlways, true, true, 0},     {kCreateAlways, false, true, 0},
      {kCreateNew, true, false, 5},       {kCreateNew, false, true, 0},
      {kOpenExisting, true, true, 5},     {kOpenExisting, false, false, 0},
      {kOpenAlways, true, true, 5},       {kOpenAlways, false, true, 0},
      {kTruncateExisting, true, true, 0}, {kTruncateExisting, false, false, 0},
  };
  for (const DispositionCase& c : cases) {
    SCOPED_TRACE("creation " + std::to_string(c.creation) +
                 (c.fileExists ? " existing" : " missing"));
    ScratchDir dir;
    std::string path = dir.File("f.bin");
    if (c.fileExists) WriteAll(path, {1, 2, 3, 4, 5});
    if (c.opens) {
      TFile file(path, c.creation, kReadWrite, 0);
      EXPECT_EQ(static_cast<size_t>(file.Size()), c.sizeAfter);
    } else {
      // A failed open must neither create a missing file nor remove an existing one.
      EXPECT_THROW(TFile(path, c.creation, kReadWrite, 0), EFileError);
      EXPECT_EQ(std::filesystem::exists(path), c.fileExists);
    }
  }
}

TEST(TFile, ErrorsCarryTheSystemCodeAndTrimmedText) {
  ScratchDir dir;
  try {
    TFile file(dir.File("missing"), kOpenExisting, kRead, 0);
    FAIL() << "opened a missing file";
  } catch (const EFileError& e) {
    // The code is the system errno, and the text is the system's message for it.
    EXPECT_EQ(e.Code(), ENOENT);
    EXPECT_STREQ(e.what(), "No such file or directory");
  }
  // The texts of the two codes the class raises itself, with the full stop trimmed.
  EXPECT_STREQ(EFileError::FromCode(38).what(), "Reached the end of the file");
  EXPECT_STREQ(EFileError::FromCode(29).what(), "The system cannot write to the specified device");
  // A code with no known text falls back to a generic message that carries the number.
  EXPECT_STREQ(EFileError::FromCode(987654).what(), "File I/O error 987654");
}

TEST(TFile, AccessIsEnforced) {
  ScratchDir dir;
  std::string path = dir.File("f.bin");
  WriteAll(path, {1, 2, 3});
  TFile readOnly(path, kOpenExisting, kRead, 3);
  uint8_t b = 9;
  EXPECT_THROW(readOnly.WriteExact(&b, 1), EFileError);
  TFile writeOnly(path, kOpenExisting, kWrite, 3);
  EXPECT_THROW(writeOnly.ReadExact(&b, 1), EFileError);
  EXPECT_THROW(TFile(path, 7, kRead, 0), EFileError);
}

TEST(TFile, ReadsWritesAndSeeksWithSixtyFourBitPositions) {
  ScratchDir dir;
  std::string path = dir.File("f.bin");
  {
    TFile file(path, kCreateAlways, kReadWrite, 0);
    const uint8_t data[] = {10, 20, 30, 40};
    file.WriteExact(data, sizeof data);
    EXPECT_EQ(file.Position(), 4);
    // Beyond 4 GiB: a sparse file, so this costs no disk space.
    const int64_t far = (int64_t{1} << 32) + 7;
    file.Seek(far);
    file.WriteExact(data, 1);
    EXPECT_EQ(file.Position(), far + 1);
    // Writing past the end extends the file to the end of that write, so its size is 4 GiB + 8
    // though only five bytes hold data.
    EXPECT_EQ(file.Size(), far + 1);
    file.Seek(1);
    uint8_t back[8] = {};
    EXPECT_EQ(file.Read(back, 2), 2u);
    EXPECT_EQ(back[0], 20);
    EXPECT_EQ(back[1], 30);
  }
  // Truncating back to four bytes keeps ReadAll from reading more than 4 GiB, and it shows that
  // the first write survived the far seek.
  std::filesystem::resize_file(path, 4);
  EXPECT_EQ(ReadAll(path), (std::vector<uint8_t>{10, 20, 30, 40}));
}

TEST(TFile, ShortExactReadRaisesEndOfFile) {
  ScratchDir dir;
  std::string path = dir.File("f.bin");
  WriteAll(path, {1, 2, 3});
  TFile file(path, kOpenExisting, kRead, 0);
  uint8_t buffer[8];
  EXPECT_EQ(file.Read(buffer, 8), 3u);  // an ordinary read just returns less
  file.Seek(1);
  try {
    // From position 1 only two bytes remain, so asking for eight fails with code 38, the
    // end-of-file code whose text is checked above.
    file.ReadExact(buffer, 8);
    FAIL() << "short read accepted";
  } catch (const EFileError& e) {
    EXPECT_EQ(e.Code(), 38);
  }
}

TEST(TFile, ShortWriteRaisesWriteFault) {
  ScratchDir dir;
  std::string path = dir.File("f.bin");
  // A file-size limit makes the system accept only part of a write.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // With SIGXFSZ ignored, going over the limit makes the write come back short or fail, instead of
  // ending the test process.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 100;
  // Only the soft limit drops to 100 bytes, so the 200-byte write cannot complete and the old
  // limit can still be restored.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  int code = 0;
  try {
    TFile file(path, kCreateAlways, kWrite, 0);
    std::vector<uint8_t> data(200, 7);
    file.WriteExact(data.data(), data.size());
  } catch (const EFileError& e) {
    code = e.Code();
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  // 29 is the class's own write-fault code, whose text ErrorsCarryTheSystemCodeAndTrimmedText
  // checks.
  EXPECT_EQ(code, 29);
}

TEST(TFile, BorrowedHandleIsNotClosed) {
  ScratchDir dir;
  std::string path = dir.File("f.bin");
  WriteAll(path, {5, 6});
  TFile owner(path, kOpenExisting, kRead, 0);
  {
    // The false argument makes this TFile borrow the handle, so its destructor leaves it open.
    TFile borrowed(owner.Handle(), false);
    uint8_t b;
    borrowed.ReadExact(&b, 1);
    EXPECT_EQ(b, 5);
  }
  uint8_t b;
  // Both objects use one handle and so one position: the borrowed read took byte 5, so the owner
  // reads 6.
  owner.ReadExact(&b, 1);  // still open
  EXPECT_EQ(b, 6);
}

}  // namespace
}  // namespace ziv
