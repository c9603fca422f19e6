/*
 * Checks that MapFailure turns an operation, 7-Zip's exit code and its printed messages into one
 * of the library's error codes, with a detail text that is never empty. Each case runs on its own,
 * so the table fixes which code wins where a message could match more than one pattern. A
 * maintainer changing a pattern must keep every row landing on its listed code.
 */
#include "libs/sevenzip/failure_mapping.h"

#include <gtest/gtest.h>

#include "libs/sevenzip/sevenzip.h"

namespace ziv::sevenzip {
namespace {

// Messages as 7zz 26 prints them for each failure.
TEST(FailureMapping, MapsSevenZipMessagesToCodes) {
  // One row per failure: the operation that was running, the exit code 7-Zip ended with, the text
  // it printed, and the code expected back.
  struct Case {
    Operation operation;
    int exitCode;
    const char* messages;
    int code;
  };
  // The same "errno=2" text maps to three codes by context. Extracting gives archive not found;
  // creating with "cannot open file" gives temporary file; a scan warning with exit code 1 gives
  // file open. Likewise "Wrong password?" means cannot-open when headers fail but a data error for
  // file contents, while plain CRC and data errors stay apart.
  const Case cases[] = {
      {Operation::kExtract, 2, "ERROR: errno=2 : No such file or directory\nnonexist.7z\n",
       VEL_ERROR_ARCHIVE_NOT_FOUND},
      {Operation::kExtract, 2,
       "ERROR: notarc.7z\nnotarc.7z\nOpen ERROR: Cannot open the file as [7z] archive\n\n"
       "ERRORS:\nIs not archive\n",
       VEL_ERROR_CANNOT_OPEN},
      {Operation::kList, 2,
       "ERROR: he.7z : Cannot open encrypted archive. Wrong password?\n\nERRORS:\nHeaders Error\n",
       VEL_ERROR_CANNOT_OPEN},
      {Operation::kExtract, 2, "ERROR: Data Error in encrypted file. Wrong password? : a.bin\n",
       VEL_ERROR_DATA},
      {Operation::kExtract, 2, "ERROR: CRC Failed in encrypted file. Wrong password? : a.bin\n",
       VEL_ERROR_DATA},
      {Operation::kExtract, 2, "ERROR: CRC Failed : long/second.bin\n", VEL_ERROR_CRC},
      {Operation::kExtract, 2, "ERROR: Data Error : long/second.bin\n", VEL_ERROR_CORRUPT},
      {Operation::kExtract, 2, "ERROR: Unsupported Method : a.bin\n", VEL_ERROR_UNSUPPORTED_METHOD},
      {Operation::kExtract, 2,
       "ERROR:\nCannot create output directory : errno=17 : File exists : afile/sub/\n",
       VEL_ERROR_OUTPUT_FOLDER},
      {Operation::kCreate, 2, "ERROR:\nDuplicate filename on disk:\nf\nf\n",
       VEL_ERROR_PATH_CONFLICT},
      {Operation::kCreate, 2, "System ERROR:\nE_INVALIDARG : One or more arguments are invalid\n",
       VEL_ERROR_BAD_PARAMETER},
      {Operation::kCreate, 2,
       "System ERROR:\nerrno=2 : No such file or directory\nError:\ncannot open file\n/x/a.7z\n",
       VEL_ERROR_TEMP_FILE},
      {Operation::kCreate, 1,
       "WARNING: errno=2 : No such file or directory\n/tmp/gone.bin\nScan WARNINGS: 1\n",
       VEL_ERROR_FILE_OPEN},
      {Operation::kCreate, 2, "something nobody has seen before\n", VEL_ERROR_GENERAL},
      {Operation::kCreate, 7, "Command Line Error:\nUnknown switch:\n-kb\n",
       VEL_ERROR_BAD_PARAMETER},
  };
  for (const Case& c : cases) {
    const Failure failure = MapFailure(c.operation, c.exitCode, c.messages);
    EXPECT_EQ(failure.code, c.code) << c.messages;
    // A mapped failure always carries some detail, even for the unknown message that falls back to
    // the general code.
    EXPECT_FALSE(failure.detail.empty()) << c.messages;
  }
}

}  // namespace
}  // namespace ziv::sevenzip
