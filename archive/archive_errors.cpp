/*
 * Turns the archive library's integer error codes into user-facing messages. It searches two
 * constant code-to-text tables in order: one for create and extract, and a shorter one for
 * listing. Both public functions share one Lookup template, so a code missing from a table never
 * fails; it yields that table's own fallback text.
 */
#include "archive/archive_errors.h"

#include <array>
#include <string_view>

#include "libs/sevenzip/sevenzip.h"

namespace ziv {

namespace {

// Pairs a library error code with its message; the view points at a string literal or at
// kArchiveCancelledText, both of static storage, so returned copies never outlive their source.
struct CodeText {
  int code;
  std::string_view text;
};

constexpr std::array kArchiveErrors = {
    CodeText{VEL_ERROR_ARCHIVE_NOT_FOUND, "The archive file was not found"},
    CodeText{VEL_ERROR_ILLEGAL_WILDCARD_PATH, "Illegal path used in a wildcard expression"},
    CodeText{VEL_ERROR_CANNOT_OPEN,
             "The archive cannot be opened: unsupported archive or incorrect password or "
             "archive plugin missing"},
    CodeText{VEL_ERROR_HANDLER_MISSING, "Archive handler not installed"},
    CodeText{VEL_ERROR_PROPERTY, "Property error"},
    CodeText{VEL_ERROR_UNKNOWN_TYPE, "Unknown archive type"},
    CodeText{VEL_ERROR_BAD_PARAMETER, "Incorrect parameter value"},
    CodeText{VEL_ERROR_EMPTY_PATH, "Empty file specification path"},
    CodeText{VEL_ERROR_BAD_ARCHIVE_NAME, "Bad archive name"},
    CodeText{VEL_ERROR_CANNOT_DELETE, "Unable to delete file"},
    CodeText{VEL_ERROR_TEMP_FILE, "Unable to create temporary file"},
    CodeText{VEL_ERROR_NOT_UPDATABLE, "Archive may not be updated"},
    CodeText{VEL_ERROR_OUTPUT_FOLDER, "Cannot create output folder"},
    CodeText{VEL_ERROR_CANCELLED, kArchiveCancelledText},
    CodeText{VEL_ERROR_CORRUPT, "Decompression error: download or disk data may be corrupt"},
    CodeText{VEL_ERROR_SFX_MODULE, "Unable to open self extraction module"},
    CodeText{VEL_ERROR_PATH_CONFLICT, "Path compatibility flaw"},
    CodeText{VEL_ERROR_FILE_OPEN, "File open error"},
    CodeText{VEL_ERROR_UNSUPPORTED_METHOD, "Unsupported method"},
    CodeText{VEL_ERROR_CRC, "CRC error: obtain a fresh copy of the file and try again"},
    CodeText{VEL_ERROR_DATA, "Data error: check your password and try again"},
    CodeText{VEL_ERROR_GENERAL, "General (de)compression related error"},
    CodeText{VEL_ERROR_RENAME, "Automatic file rename failure"},
    CodeText{VEL_ERROR_MOVE_DELETE, "Move and/or delete file error"},
};
constexpr std::string_view kArchiveErrorFallback = "An error occured during (de)compression";

// Repeats only the first three create/extract codes, with a cannot-open text that leaves out the
// missing-plugin cause; every other code falls to kListErrorFallback.
constexpr std::array kListErrors = {
    CodeText{VEL_ERROR_ARCHIVE_NOT_FOUND, "The archive file was not found"},
    CodeText{VEL_ERROR_ILLEGAL_WILDCARD_PATH, "Illegal path used in a wildcard expression"},
    CodeText{VEL_ERROR_CANNOT_OPEN,
             "The archive cannot be opened: unsupported archive or incorrect password"},
};
constexpr std::string_view kListErrorFallback = "General failure opening archive";

template <std::size_t N>
std::string Lookup(const std::array<CodeText, N>& table, int code, std::string_view fallback) {
  // The first matching row wins, so a code listed twice would hide its later row; for example,
  // VEL_ERROR_CRC gives the CRC text and a code not in the table gives the fallback.
  for (const CodeText& entry : table) {
    if (entry.code == code) return std::string(entry.text);
  }
  return std::string(fallback);
}

}  // namespace

std::string ArchiveErrorText(int code) {
  return Lookup(kArchiveErrors, code, kArchiveErrorFallback);
}

std::string ArchiveListErrorText(int code) { return Lookup(kListErrors, code, kListErrorFallback); }

}  // namespace ziv
