/*
 * Checks the two error-text functions of the archive code: the full table with its fallback, and
 * the shorter list table with its own fallback.
 */
#include "archive/archive_errors.h"

#include <gtest/gtest.h>

namespace ziv {
namespace {

TEST(ArchiveErrorText, GivesEachCodeItsMessageAndEveryOtherTheFallback) {
  const std::pair<int, const char*> table[] = {
      {1001, "The archive file was not found"},
      {1002, "Illegal path used in a wildcard expression"},
      {1003,
       "The archive cannot be opened: unsupported archive or incorrect password or archive "
       "plugin missing"},
      {1004, "Archive handler not installed"},
      {1005, "Property error"},
      {1006, "Unknown archive type"},
      {1007, "Incorrect parameter value"},
      {1008, "Empty file specification path"},
      {1009, "Bad archive name"},
      {1010, "Unable to delete file"},
      {1011, "Unable to create temporary file"},
      {1012, "Archive may not be updated"},
      {1013, "Cannot create output folder"},
      {1014, "Operation cancelled"},
      {1015, "Decompression error: download or disk data may be corrupt"},
      {1016, "Unable to open self extraction module"},
      {1017, "Path compatibility flaw"},
      {1050, "File open error"},
      {1051, "Unsupported method"},
      {1052, "CRC error: obtain a fresh copy of the file and try again"},
      {1053, "Data error: check your password and try again"},
      {1054, "General (de)compression related error"},
      {1055, "Automatic file rename failure"},
      {1056, "Move and/or delete file error"},
  };
  // Each code is streamed into the failure message, so a mismatch names the code it came from.
  for (const auto& [code, text] : table) EXPECT_EQ(ArchiveErrorText(code), text) << code;
  // The codes just outside each run of the table (1000, 1018, 1049 and 1057), plus 0, a negative
  // code and one far above, must all fall back.
  for (int code : {0, -1, 1000, 1018, 1049, 1057, 2001}) {
    EXPECT_EQ(ArchiveErrorText(code), "An error occured during (de)compression") << code;
  }
}

TEST(ArchiveListErrorText, HasItsOwnShorterTable) {
  EXPECT_EQ(ArchiveListErrorText(1001), "The archive file was not found");
  EXPECT_EQ(ArchiveListErrorText(1002), "Illegal path used in a wildcard expression");
  // The list text for 1003 is the full table's text without its final clause about a missing
  // plugin.
  EXPECT_EQ(ArchiveListErrorText(1003),
            "The archive cannot be opened: unsupported archive or incorrect password");
  // The list table stops after 1003, so codes the full table knows, such as 1004, 1014 and 1053,
  // give the list fallback here.
  for (int code : {0, 1004, 1014, 1053, 1018}) {
    EXPECT_EQ(ArchiveListErrorText(code), "General failure opening archive") << code;
  }
}

}  // namespace
}  // namespace ziv
