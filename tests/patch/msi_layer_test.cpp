/*
 * Exercises the msi layer's C API from the installer's side. One test checks that record strings
 * follow the buffer rules (length in and out, truncation with MORE_DATA, null integers as empty
 * text). One checks that handles of the wrong kind or never issued are refused. One checks that a
 * stream is read in pieces and then replaced through a view update. Stream results are read back
 * with the libmsi reader of msidbwrap.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "libs/msi/msi.h"
#include "msidbwrap/msi_reader.h"
#include "libmsi_leaks.h"
#include "patch/msi_handle.h"
#include "temp_folder.h"

namespace ziv {
namespace {

// ASSERT inside a void helper returns only from the helper, so a failure here does not stop the
// calling test.
void RunSql(const MsiHandle& db, const char* sql, MSIHANDLE record = 0) {
  MsiHandle view;
  ASSERT_EQ(MsiDatabaseOpenViewA(db.Get(), sql, view.Receive()), MSI_ERROR_SUCCESS) << sql;
  ASSERT_EQ(MsiViewExecute(view.Get(), record), MSI_ERROR_SUCCESS) << sql;
}

TEST(MsiLayer, StringsComeBackWithTheInstallersBufferRules) {
  ziv::testing::TempFolder folder;
  MsiHandle db;
  ASSERT_EQ(MsiOpenDatabaseA((folder / "t.msi").c_str(), MSIDBOPEN_CREATE, db.Receive()), 0u);
  RunSql(db, "CREATE TABLE `T` (`K` CHAR(20) NOT NULL, `N` LONG PRIMARY KEY `K`)");
  MsiHandle record(MsiCreateRecord(2));
  MsiRecordSetStringA(record.Get(), 1, "abcdef");
  MsiRecordSetInteger(record.Get(), 2, MSI_NULL_INTEGER);
  RunSql(db, "INSERT INTO `T` (`K`, `N`) VALUES (?, ?)", record.Get());
  ASSERT_EQ(MsiDatabaseCommit(db.Get()), 0u);

  MsiHandle view;
  ASSERT_EQ(MsiDatabaseOpenViewA(db.Get(), "SELECT * FROM `T`", view.Receive()), 0u);
  ASSERT_EQ(MsiViewExecute(view.Get(), 0), 0u);
  MsiHandle row;
  ASSERT_EQ(MsiViewFetch(view.Get(), row.Receive()), 0u);
  char small[4];
  // size goes in as the buffer's capacity and comes back as the text's length.
  uint32_t size = sizeof small;
  EXPECT_EQ(MsiRecordGetStringA(row.Get(), 1, small, &size),
            static_cast<uint32_t>(MSI_ERROR_MORE_DATA));
  EXPECT_EQ(size, 6u);
  EXPECT_STREQ(small, "abc");
  char whole[16];
  size = sizeof whole;
  EXPECT_EQ(MsiRecordGetStringA(row.Get(), 1, whole, &size), 0u);
  EXPECT_EQ(size, 6u);
  EXPECT_STREQ(whole, "abcdef");
  size = sizeof whole;
  // Field 2 holds MSI_NULL_INTEGER.
  EXPECT_EQ(MsiRecordGetStringA(row.Get(), 2, whole, &size), 0u);
  EXPECT_EQ(size, 0u) << "a null integer reads as an empty text";
  MsiHandle end;
  // Fetching past the last row gives NO_MORE_ITEMS and leaves the handle at 0.
  EXPECT_EQ(MsiViewFetch(view.Get(), end.Receive()),
            static_cast<uint32_t>(MSI_ERROR_NO_MORE_ITEMS));
  EXPECT_EQ(end.Get(), 0u);
}

TEST(MsiLayer, UnknownAndWrongKindsOfHandlesAreRefused) {
  MsiHandle record(MsiCreateRecord(1));
  MSIHANDLE view = 0;
  // A record handle where a database is wanted is refused as an invalid handle, and so is a number
  // never handed out.
  EXPECT_EQ(MsiDatabaseOpenViewA(record.Get(), "SELECT * FROM `T`", &view),
            static_cast<uint32_t>(MSI_ERROR_INVALID_HANDLE));
  EXPECT_EQ(MsiViewExecute(12345678, 0), static_cast<uint32_t>(MSI_ERROR_INVALID_HANDLE));
  EXPECT_EQ(MsiCloseHandle(12345678), static_cast<uint32_t>(MSI_ERROR_INVALID_HANDLE));
  MSIHANDLE db = 0;
  EXPECT_NE(MsiOpenDatabaseA("/nonexistent/folder/x.msi", MSIDBOPEN_READONLY, &db), 0u);
  // A failed open leaves the output handle at 0.
  EXPECT_EQ(db, 0u);
  // An open mode of 9 is refused as an invalid parameter.
  EXPECT_EQ(MsiOpenDatabaseA("/tmp/x.msi", 9, &db),
            static_cast<uint32_t>(MSI_ERROR_INVALID_PARAMETER));
}

TEST(MsiLayer, AStreamIsReadInPiecesAndReplacedThroughAnUpdate) {
  ziv::testing::TempFolder folder;
  const std::string path = folder / "s.msi";
  // 70003 bytes, more than 65536, so reading the stream takes more than a 16-bit size.
  const std::string first = std::string(70000, 'a') + "end";
  std::ofstream(folder / "one.bin", std::ios::binary) << first;
  std::ofstream(folder / "two.bin", std::ios::binary) << "second";
  {
    MsiHandle db;
    ASSERT_EQ(MsiOpenDatabaseA(path.c_str(), MSIDBOPEN_CREATE, db.Receive()), 0u);
    MsiHandle record(MsiCreateRecord(2));
    MsiRecordSetStringA(record.Get(), 1, "PCW_CAB_X");
    ASSERT_EQ(MsiRecordSetStreamA(record.Get(), 2, (folder / "one.bin").c_str()), 0u);
    RunSql(db, "INSERT INTO `_Streams` (`Name`, `Data`) VALUES (?, ?)", record.Get());
    ASSERT_EQ(MsiDatabaseCommit(db.Get()), 0u);
  }
  {
    MsiHandle db;
    ASSERT_EQ(MsiOpenDatabaseA(path.c_str(), MSIDBOPEN_TRANSACT, db.Receive()), 0u);
    MsiHandle view;
    ASSERT_EQ(MsiDatabaseOpenViewA(db.Get(), "SELECT * FROM  `_Streams`", view.Receive()), 0u);
    ASSERT_EQ(MsiViewExecute(view.Get(), 0), 0u);
    MsiHandle row;
    ASSERT_EQ(MsiViewFetch(view.Get(), row.Receive()), 0u);
    uint32_t size = 0;
    // A null buffer asks only for the stream's full size.
    ASSERT_EQ(MsiRecordReadStream(row.Get(), 2, nullptr, &size), 0u);
    EXPECT_EQ(size, first.size());
    std::string read(first.size(), '\0');
    uint32_t piece = 1000;
    ASSERT_EQ(MsiRecordReadStream(row.Get(), 2, read.data(), &piece), 0u);
    piece = static_cast<uint32_t>(first.size());
    // The second read continues where the first stopped: asking for 70003 bytes returns the
    // remaining 70003 - 1000 = 69003.
    ASSERT_EQ(MsiRecordReadStream(row.Get(), 2, read.data() + 1000, &piece), 0u);
    EXPECT_EQ(piece, first.size() - 1000);
    EXPECT_EQ(read, first);

    ASSERT_EQ(MsiRecordSetStreamA(row.Get(), 2, (folder / "two.bin").c_str()), 0u);
    // Setting the stream on the fetched row and updating through the view replaces the stored
    // bytes.
    ASSERT_EQ(MsiViewModify(view.Get(), MSIMODIFY_UPDATE, row.Get()), 0u);
    MsiViewClose(view.Get());
    ASSERT_EQ(MsiDatabaseCommit(db.Get()), 0u);
  }
  // Reads the committed file through a separate reader, so the replacement is checked on disk.
  EXPECT_EQ(msidbwrap::testing::StreamData(
                path, "SELECT `Data` FROM `_Streams` WHERE `Name` = 'PCW_CAB_X'"),
            "second");
}

}  // namespace
}  // namespace ziv
