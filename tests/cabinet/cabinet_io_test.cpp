// The cabinet I/O layer: scrambling is tied to the cabinet's byte positions whatever
// the order of reads and writes, and a start offset makes a cabinet inside a larger
// file look as if it began there.
#include <gtest/gtest.h>

#include "archive/cabinet_io.h"
#include "temp_folder.h"

namespace ziv::testing {
namespace {

TEST(CabinetIo, ScrambledWritesAndReadsFollowTheFilePosition) {
  TempFolder temp;
  const std::string path = temp / "s.cab";
  cabio::Reset();
  cabio::SetCabinetNames({}, path);
  cabio::SetKeys("abc", "abc");
  int error = 0;
  const INT_PTR handle = cabio::Open(path, CAB_O_CREAT | CAB_O_RDWR, error);
  ASSERT_GE(handle, 0);
  const std::string text = "0123456789";
  // Written out of order: the second half first.
  ASSERT_EQ(cabio::Seek(handle, 5, 0, error), 5);
  ASSERT_EQ(cabio::Write(handle, text.data() + 5, 5, error), 5u);
  ASSERT_EQ(cabio::Seek(handle, 0, 0, error), 0);
  ASSERT_EQ(cabio::Write(handle, text.data(), 5, error), 5u);
  cabio::Close(handle, error);
  const std::string raw = ReadFile(path);
  ASSERT_EQ(raw.size(), 10u);
  for (size_t q = 0; q < 10; ++q) {
    EXPECT_EQ(raw[q], static_cast<char>(text[q] ^ ~std::string("abc")[q % 3])) << q;
  }
  const INT_PTR reader = cabio::Open(path, CAB_O_RDONLY, error);
  char back[7] = {};
  ASSERT_EQ(cabio::Seek(reader, 3, 0, error), 3);
  ASSERT_EQ(cabio::Read(reader, back, 7, error), 7u);
  EXPECT_EQ(std::string(back, 7), "3456789");
  cabio::Close(reader, error);
  // Another file is never scrambled.
  const INT_PTR other = cabio::Open(temp / "other", CAB_O_CREAT | CAB_O_RDWR, error);
  cabio::Write(other, "plain", 5, error);
  cabio::Close(other, error);
  EXPECT_EQ(ReadFile(temp / "other"), "plain");
  cabio::Reset();
}

TEST(CabinetIo, StartOffsetShiftsPositionsOfTheCabinetOnly) {
  TempFolder temp;
  const std::string path = temp / "joined.bin";
  WriteFile(path, "PREFIXcabinet");
  cabio::Reset();
  cabio::SetCabinetNames({}, path);
  cabio::SetStartOffset(6);
  int error = 0;
  const INT_PTR handle = cabio::Open(path, CAB_O_RDONLY, error);
  char buffer[7] = {};
  ASSERT_EQ(cabio::Read(handle, buffer, 7, error), 7u);
  EXPECT_EQ(std::string(buffer, 7), "cabinet");
  EXPECT_EQ(cabio::Seek(handle, 0, 1, error), 7);
  EXPECT_EQ(cabio::Seek(handle, 0, 2, error), 7);
  EXPECT_EQ(cabio::Seek(handle, 2, 0, error), 2);
  cabio::Close(handle, error);
  EXPECT_EQ(cabio::Open(temp.Path(), CAB_O_RDONLY, error), cabio::kFolderHandle);
  cabio::Reset();
}

}  // namespace
}  // namespace ziv::testing
