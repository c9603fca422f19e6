/*
 * Turns a failed 7-Zip run into one of the library's error codes plus a condensed copy of its
 * messages. MapFailure scans kPatterns in order against the full, uncondensed messages and takes
 * the first hit. Only when no pattern matches does it apply checks that depend on the operation.
 * Last, it falls back on the exit code. Condense supplies the detail text whichever code is
 * chosen.
 */
#include "libs/sevenzip/failure_mapping.h"

#include <array>
#include <string_view>

#include "libs/sevenzip/sevenzip.h"
#include "platform/ascii_case.h"

namespace ziv::sevenzip {

namespace {

// One message fragment and the error code it selects.
struct Pattern {
  std::string_view text;  // compared without regard to case
  int code;
};

// First match wins, so the more specific messages come first: a wrong password shows
// as "Headers Error" too, and a CRC failure in an encrypted item is a password problem.
constexpr std::array kPatterns = {
    Pattern{"Cannot open encrypted archive", VEL_ERROR_CANNOT_OPEN},
    Pattern{"Wrong password", VEL_ERROR_DATA},
    Pattern{"Unsupported Method", VEL_ERROR_UNSUPPORTED_METHOD},
    Pattern{"CRC Failed", VEL_ERROR_CRC},
    Pattern{"Data Error", VEL_ERROR_CORRUPT},
    Pattern{"Unexpected end of", VEL_ERROR_CORRUPT},
    Pattern{"Headers Error", VEL_ERROR_CORRUPT},
    Pattern{"Cannot open the file as", VEL_ERROR_CANNOT_OPEN},
    Pattern{"Can not open the file as", VEL_ERROR_CANNOT_OPEN},
    Pattern{"Is not archive", VEL_ERROR_CANNOT_OPEN},
    Pattern{"Cannot create output directory", VEL_ERROR_OUTPUT_FOLDER},
    Pattern{"Can not create output directory", VEL_ERROR_OUTPUT_FOLDER},
    Pattern{"Duplicate filename", VEL_ERROR_PATH_CONFLICT},
    Pattern{"Cannot open output file", VEL_ERROR_FILE_OPEN},
    Pattern{"Can not open output file", VEL_ERROR_FILE_OPEN},
    Pattern{"Cannot delete", VEL_ERROR_CANNOT_DELETE},
    Pattern{"Can not delete", VEL_ERROR_CANNOT_DELETE},
    Pattern{"Cannot rename", VEL_ERROR_RENAME},
    Pattern{"Can not rename", VEL_ERROR_RENAME},
    Pattern{"E_INVALIDARG", VEL_ERROR_BAD_PARAMETER},
    Pattern{"Unsupported switch", VEL_ERROR_BAD_PARAMETER},
    Pattern{"Incorrect command line", VEL_ERROR_BAD_PARAMETER},
    Pattern{"E_OUTOFMEMORY", VEL_ERROR_GENERAL},
    Pattern{"Can't allocate required memory", VEL_ERROR_GENERAL},
};

// Slides the word along the text and compares at each start position; a word longer than the text
// never matches.
bool ContainsIgnoringCase(std::string_view text, std::string_view word) {
  if (word.size() > text.size()) return false;
  for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
    if (SameTextIgnoreCase(text.substr(i, word.size()), word)) return true;
  }
  return false;
}

// 7-Zip's messages without its banner and blank lines, on one line.
std::string Condense(std::string_view messages) {
  // Each line is trimmed on both sides before the banner and blank checks, so an indented banner
  // line is dropped too.
  std::string result;
  while (!messages.empty()) {
    const std::size_t end = messages.find('\n');
    std::string_view line = messages.substr(0, end);
    // Without a final newline, the last line is the rest of the text.
    messages.remove_prefix(end == std::string_view::npos ? messages.size() : end + 1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
      line.remove_suffix(1);
    }
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) {
      line.remove_prefix(1);
    }
    if (line.empty() || line.starts_with("7-Zip") || line.starts_with("64-bit") ||
        line.starts_with("Scanning the drive")) {
      continue;
    }
    if (!result.empty()) result += ' ';
    result.append(line);
    // The limit is checked after appending, so a long line is kept whole and the result can pass
    // 600 characters.
    if (result.size() > 600) break;
  }
  return result;
}

}  // namespace

Failure MapFailure(Operation operation, int exitCode, std::string_view messages) {
  Failure failure;
  failure.detail = Condense(messages);
  for (const Pattern& pattern : kPatterns) {
    // Patterns are searched in the raw messages, so text dropped from the detail, such as banner
    // lines, can still match.
    if (ContainsIgnoringCase(messages, pattern.text)) {
      failure.code = pattern.code;
      return failure;
    }
  }
  if (operation == Operation::kCreate) {
    // The archive (our temporary name) could not be written.
    if (ContainsIgnoringCase(messages, "cannot open file")) {
      failure.code = VEL_ERROR_TEMP_FILE;
      return failure;
    }
    // Exit code 1 is 7-Zip's "warning": an input that could not be read was left out.
    if (exitCode == 1 || ContainsIgnoringCase(messages, "No such file") ||
        ContainsIgnoringCase(messages, "Permission denied")) {
      failure.code = VEL_ERROR_FILE_OPEN;
      return failure;
    }
  } else if (ContainsIgnoringCase(messages, "No such file")) {
    failure.code = VEL_ERROR_ARCHIVE_NOT_FOUND;
    return failure;
  }
  // Exit code 7 maps to VEL_ERROR_BAD_PARAMETER; every other code, 2 and 8 included, becomes
  // VEL_ERROR_GENERAL.
  switch (exitCode) {
    case 7:
      failure.code = VEL_ERROR_BAD_PARAMETER;
      break;
    case 8:
      failure.code = VEL_ERROR_GENERAL;
      break;
    default:
      failure.code = VEL_ERROR_GENERAL;
      break;
  }
  return failure;
}

}  // namespace ziv::sevenzip
