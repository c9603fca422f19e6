#include "archive/archive_errors.h"

#include <array>
#include <string_view>

namespace ziv {

namespace {

struct CodeText {
  int code;
  std::string_view text;
};

constexpr std::array kArchiveErrors = {
    CodeText{1001, "The archive file was not found"},
    CodeText{1002, "Illegal path used in a wildcard expression"},
    CodeText{1003, "The archive cannot be opened: unsupported archive or incorrect password or "
                   "archive plugin missing"},
    CodeText{1004, "Archive handler not installed"},
    CodeText{1005, "Property error"},
    CodeText{1006, "Unknown archive type"},
    CodeText{1007, "Incorrect parameter value"},
    CodeText{1008, "Empty file specification path"},
    CodeText{1009, "Bad archive name"},
    CodeText{1010, "Unable to delete file"},
    CodeText{1011, "Unable to create temporary file"},
    CodeText{1012, "Archive may not be updated"},
    CodeText{1013, "Cannot create output folder"},
    CodeText{1014, "Operation cancelled"},
    CodeText{1015, "Decompression error: download or disk data may be corrupt"},
    CodeText{1016, "Unable to open self extraction module"},
    CodeText{1017, "Path compatibility flaw"},
    CodeText{1050, "File open error"},
    CodeText{1051, "Unsupported method"},
    CodeText{1052, "CRC error: obtain a fresh copy of the file and try again"},
    CodeText{1053, "Data error: check your password and try again"},
    CodeText{1054, "General (de)compression related error"},
    CodeText{1055, "Automatic file rename failure"},
    CodeText{1056, "Move and/or delete file error"},
};
constexpr std::string_view kArchiveErrorFallback = "An error occured during (de)compression";

constexpr std::array kListErrors = {
    CodeText{1001, "The archive file was not found"},
    CodeText{1002, "Illegal path used in a wildcard expression"},
    CodeText{1003, "The archive cannot be opened: unsupported archive or incorrect password"},
};
constexpr std::string_view kListErrorFallback = "General failure opening archive";

template <std::size_t N>
std::string Lookup(const std::array<CodeText, N>& table, int code, std::string_view fallback) {
  for (const CodeText& entry : table) {
    if (entry.code == code) return std::string(entry.text);
  }
  return std::string(fallback);
}

}  // namespace

std::string ArchiveErrorText(int code) {
  return Lookup(kArchiveErrors, code, kArchiveErrorFallback);
}

std::string ArchiveListErrorText(int code) {
  return Lookup(kListErrors, code, kListErrorFallback);
}

}  // namespace ziv
