// The C entry points of the archive library: argument checks, the 7-Zip command lines,
// and the translation of each run's outcome into a result code.
#include "libs/sevenzip/sevenzip.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "libs/sevenzip/failure_mapping.h"
#include "libs/sevenzip/listing_parser.h"
#include "libs/sevenzip/program_locator.h"
#include "libs/sevenzip/seven_zip_run.h"
#include "libs/sevenzip/switch_translation.h"
#include "platform/paths.h"
#include "platform/process_info.h"

// The C layout of a listing entry is fixed: callers read these 48-byte records by offset, so any
// change to the struct must keep these sizes and positions.
static_assert(sizeof(VelListEntry) == 48, "listing entries are 48-byte records");
static_assert(offsetof(VelListEntry, size) == 8);
static_assert(offsetof(VelListEntry, packedSize) == 16);
static_assert(offsetof(VelListEntry, modified) == 32);
static_assert(offsetof(VelListEntry, attributes) == 40);

namespace ziv::sevenzip {

namespace {

namespace fs = std::filesystem;

// Result of the last entry-point call on this thread; Guarded resets both on entry.
thread_local int32_t lastError = 0;
thread_local std::string lastDetail;

// Ends an operation with a code; every entry point returns through it or Succeed.
struct Failed {
  int32_t code;
  std::string detail;
};

// Switches shared by the add, update and extract runs. -bso1 and -bse2 keep messages on standard
// output and errors on standard error, which is where RunSevenZip reads each.
constexpr const char* kCommonSwitches[] = {
    "-y",     // every yes/no question answered; only password prompts reach us
    "-bsp1",  // progress figures to standard output, where we read them
    "-bso1",     "-bse2",
    "-bb1",  // one log line per item: the current item's full name
    "-sccUTF-8", "-scsUTF-8",
};

// A private folder for list files; 7-Zip also runs in it, so that nothing can ever be
// taken from whatever the current folder happens to be.
class WorkFolder {
 public:
  // mkdtemp replaces the trailing XXXXXX in place, so pattern becomes the created folder's name. A
  // throw here leaves no object, and so no destructor runs.
  WorkFolder() {
    std::string pattern = TempFolder() + "velXXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw Failed{VEL_ERROR_TEMP_FILE, "cannot create a folder in " + TempFolder()};
    }
    path_ = pattern + "/";
  }
  // Removes the folder and everything written into it, ignoring errors so that cleanup during
  // unwinding after a Failed never throws again.
  ~WorkFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;

  [[nodiscard]] const std::string& Path() const { return path_; }

  // One entry a line, UTF-8, as -scsUTF-8 announces.
  std::string WriteList(const std::string& name, const std::vector<std::string>& entries) const {
    const std::string file = path_ + name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const std::string& e : entries) out << e << '\n';
    // Closing before the state check makes a failed final flush count as a write failure too.
    out.close();
    if (!out) throw Failed{VEL_ERROR_TEMP_FILE, "cannot write " + file};
    return file;
  }

 private:
  std::string path_;
};

// Makes a relative path absolute below the current folder: "a/b" with current folder "/home/u"
// becomes "/home/u/a/b". An empty path stays empty, and absolute paths come back as ToHostPath
// made them.
std::string AbsoluteHostPath(const std::string& path) {
  std::string host = ToHostPath(path);
  if (host.empty() || host.front() == '/') return host;
  return WithTrailingSeparator(CurrentFolder()) + host;
}

// List files hold one entry per line and passwords are typed as one line, so a CR or LF would
// split them; callers reject such text.
bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

std::vector<std::string> ReadItemList(const VelItemList& list) {
  // A count of zero may come with a null items pointer; a negative count, or null items with a
  // positive count, is malformed.
  if (list.count < 0 || (list.count > 0 && list.items == nullptr)) {
    throw Failed{VEL_ERROR_BAD_PARAMETER, "malformed item list"};
  }
  std::vector<std::string> result;
  result.reserve(static_cast<std::size_t>(list.count));
  for (int32_t i = 0; i < list.count; ++i) {
    const char* item = list.items[i];
    // Null and empty entries are rejected by index, so the detail names the first bad position,
    // for example "item 2 is empty".
    if (item == nullptr || *item == '\0') {
      throw Failed{VEL_ERROR_EMPTY_PATH, "item " + std::to_string(i) + " is empty"};
    }
    if (HasLineBreak(item)) {
      throw Failed{VEL_ERROR_BAD_PARAMETER, "item " + std::to_string(i) + " holds a line break"};
    }
    result.emplace_back(item);
  }
  return result;
}

std::string ProgramOrFail() {
  auto program = LocateProgram();
  if (!program) throw Failed{VEL_ERROR_HANDLER_MISSING, MissingProgramText()};
  return *program;
}

// Empty names and names with line breaks are rejected before the path is made absolute, so every
// later step sees an absolute host path.
std::string ArchivePathOrFail(const char* archivePath) {
  if (archivePath == nullptr || *archivePath == '\0') {
    throw Failed{VEL_ERROR_BAD_ARCHIVE_NAME, "no archive name"};
  }
  if (HasLineBreak(archivePath)) throw Failed{VEL_ERROR_BAD_ARCHIVE_NAME, archivePath};
  return AbsoluteHostPath(archivePath);
}

void RequireExistingArchive(const std::string& path) {
  if (!FileExists(path)) throw Failed{VEL_ERROR_ARCHIVE_NOT_FOUND, path};
}

// The password for one operation: the given one, else the callback's answer; asked once
// and then kept for every 7-Zip run of the operation.
class PasswordSource {
 public:
  // A null password counts as none, the same as an empty one.
  PasswordSource(const char* password, const VelCallbacks& callbacks)
      : given_(password != nullptr ? password : ""), callbacks_(callbacks) {}

  // The first call settles the answer: a non-empty given password wins; otherwise the password
  // callback fills a zeroed buffer, and a non-zero return accepts it. Later calls return the same
  // answer, so the listing and the extraction of one operation ask the user at most once.
  std::optional<std::string> operator()() {
    if (!asked_) {
      asked_ = true;
      if (!given_.empty()) {
        answer_ = given_;
      } else if (callbacks_.password != nullptr) {
        std::vector<char> buffer(VEL_PASSWORD_BUFFER_SIZE, '\0');
        if (callbacks_.password(callbacks_.context, buffer.data(), VEL_PASSWORD_BUFFER_SIZE) != 0) {
          // strnlen stops at size - 1, so a callback that fills the whole buffer without a
          // terminator still yields at most VEL_PASSWORD_BUFFER_SIZE - 1 characters.
          answer_ = std::string(buffer.data(), ::strnlen(buffer.data(), buffer.size() - 1));
        }
      }
      // An answer holding a line break becomes no answer, so RunSevenZip closes 7-Zip's input
      // instead of sending a split password.
      if (answer_ && HasLineBreak(*answer_)) answer_.reset();  // cannot be typed in
    }
    return answer_;
  }

 private:
  std::string given_;
  // Held by reference, so the callbacks must outlive the source, which lives for one entry-point
  // call.
  const VelCallbacks& callbacks_;
  bool asked_ = false;
  std::optional<std::string> answer_;
};

// Always throws. A cancel wins over everything, then an unanswered prompt; only after those are
// the exit code and messages mapped. A prompt while opening, or any prompt during a listing, means
// the archive could not be opened; a later prompt means encrypted item data.
void FailFromRun(const RunOutcome& outcome, Operation operation) {
  if (outcome.cancelled) throw Failed{VEL_ERROR_CANCELLED, ""};
  if (outcome.promptUnanswered) {
    throw Failed{outcome.promptBeforeOpen || operation == Operation::kList ? VEL_ERROR_CANNOT_OPEN
                                                                           : VEL_ERROR_DATA,
                 "the archive is encrypted and no password was given"};
  }
  std::string messages = outcome.errors;
  // For adds, the messages on standard output are appended to standard error, so MapFailure sees
  // both.
  if (operation == Operation::kCreate) messages += "\n" + outcome.output;
  Failure failure = MapFailure(operation, outcome.exitCode, messages);
  throw Failed{failure.code, failure.detail};
}

std::vector<ListedItem> ListItems(const std::string& program, const std::string& archive,
                                  const WorkFolder& work, PasswordSource& password) {
  RunRequest request;
  request.program = program;
  // -slt gives the technical listing that ParseTechnicalListing reads, -t7z accepts only 7z
  // archives, and "--" keeps an archive name starting with '-' from being read as a switch.
  request.arguments = {"l", "-slt", "-t7z", "-sccUTF-8", "--", archive};
  request.workingFolder = work.Path();
  // No progress callback is set, so nothing is reported while listing.
  request.password = [&password] { return password(); };
  RunOutcome outcome = RunSevenZip(request);
  // Exit code 1 is a warning (for example data after the archive's end): still listed.
  if (outcome.promptUnanswered || (outcome.exitCode != 0 && outcome.exitCode != 1)) {
    FailFromRun(outcome, Operation::kList);
  }
  return ParseTechnicalListing(outcome.output);
}

// Turns 7-Zip's progress into the caller's callbacks; false when one of them cancels.
bool Report(const OutputParser& parser, int64_t totalBytes, int64_t totalItems,
            const VelCallbacks& callbacks) {
  // Scales the total by the percentage in two parts, so the product never needs totalBytes * 100.
  // For example, 250 bytes at 40 percent gives 2 * 40 + 50 * 40 / 100 = 100. An unknown (-1) or
  // zero total reports 0 bytes done.
  const int64_t done = totalBytes > 0 ? totalBytes / 100 * parser.Percent() +
                                            totalBytes % 100 * parser.Percent() / 100
                                      : 0;
  // Reports start with the first item: a report without one would read as an item with
  // an empty name to whoever logs them.
  if (callbacks.progress != nullptr && !parser.CurrentItem().empty() &&
      callbacks.progress(callbacks.context, parser.CurrentItem().c_str(), done,
                         totalBytes < 0 ? 0 : totalBytes) == 0) {
    return false;
  }
  // Counts are narrowed to 32 bits for the C callback, and an unknown total is passed as 0. A zero
  // return from either callback cancels the run.
  if (callbacks.counts != nullptr &&
      callbacks.counts(callbacks.context, static_cast<int32_t>(parser.ItemsDone()),
                       static_cast<int32_t>(totalItems < 0 ? 0 : totalItems)) == 0) {
    return false;
  }
  return true;
}

// A name for 7-Zip to write the new archive to, beside the target, so that the target is
// only ever replaced by a complete archive.
std::string ReserveTemporaryName(const std::string& archive) {
  // mkstemp creates a unique file from the pattern, so "out.7z" becomes "out.7z." plus six
  // characters. The file is closed and removed at once, so only its name is used.
  std::string pattern = archive + ".XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw Failed{VEL_ERROR_TEMP_FILE, "cannot create a file beside " + archive};
  ::close(fd);
  ::unlink(pattern.c_str());  // 7-Zip refuses to add to an empty file
  return pattern;
}

void Create(const char* archivePath, int32_t mode, VelItemList folderMasks, VelItemList files,
            int32_t format, const char* switches, const char* password,
            const VelCallbacks& callbacks, int32_t reserved, const char* baseFolder = nullptr) {
  // Every argument is checked before the program is looked up or any file is created, so bad input
  // fails without side effects.
  const std::string archive = ArchivePathOrFail(archivePath);
  if (format != VEL_FORMAT_7Z) throw Failed{VEL_ERROR_UNKNOWN_TYPE, std::to_string(format)};
  if ((mode != VEL_CREATE_NEW && mode != VEL_CREATE_UPDATE) || reserved != 0) {
    throw Failed{VEL_ERROR_BAD_PARAMETER, "unknown mode"};
  }
  const std::vector<std::string> masks = ReadItemList(folderMasks);
  const std::vector<std::string> singles = ReadItemList(files);
  // Either list may be empty, but not both.
  if (masks.empty() && singles.empty()) throw Failed{VEL_ERROR_EMPTY_PATH, "nothing to add"};
  const std::string secret = password != nullptr ? password : "";
  if (HasLineBreak(secret))
    throw Failed{VEL_ERROR_BAD_PARAMETER, "the password holds a line break"};
  // A non-empty error text means the switch string was rejected.
  TranslatedSwitches methods = TranslateSwitches(switches != nullptr ? switches : "");
  if (!methods.error.empty()) throw Failed{VEL_ERROR_BAD_PARAMETER, methods.error};

  std::string base;
  // A given base folder must exist. Its absolute form with a trailing separator is the prefix that
  // masks below it are cut against.
  if (baseFolder != nullptr && *baseFolder != '\0') {
    base = WithTrailingSeparator(AbsoluteHostPath(baseFolder));
    if (!DirectoryExists(base)) throw Failed{VEL_ERROR_ILLEGAL_WILDCARD_PATH, baseFolder};
  }

  // A mask is "<folder>/<name pattern>", taken recursively below the folder; items are
  // stored relative to that folder, or to the base folder when it lies below it.
  std::vector<std::string> maskEntries;
  for (const std::string& mask : masks) {
    const std::string host = ToHostPath(mask);
    std::string folder = ExtractFileDir(host);
    std::string pattern = ExtractFileName(host);
    if (pattern.empty()) pattern = "*";
    // Wildcards are allowed only in the last part; a folder part holding * or ? is refused.
    if (folder.find_first_of("*?") != std::string::npos) {
      throw Failed{VEL_ERROR_ILLEGAL_WILDCARD_PATH, mask};
    }
    // A mask with no folder part is taken below the current folder.
    folder = folder.empty() ? WithTrailingSeparator(CurrentFolder()) : AbsoluteHostPath(folder);
    if (!DirectoryExists(folder)) throw Failed{VEL_ERROR_ILLEGAL_WILDCARD_PATH, mask};
    // Below the base, 7-Zip runs in the base and the mask names its folder from there,
    // which 7-Zip keeps in the items' names.
    if (!base.empty() && folder.starts_with(base)) {
      maskEntries.push_back(folder.substr(base.size()) + pattern);
    } else {
      maskEntries.push_back(folder + pattern);
    }
  }
  std::vector<std::string> fileEntries;
  for (const std::string& file : singles) {
    std::string host = AbsoluteHostPath(file);
    if (!FileExists(host) && !DirectoryExists(host)) throw Failed{VEL_ERROR_FILE_OPEN, file};
    // A file named again adds nothing new, and 7-Zip refuses a list that repeats a name.
    if (std::find(fileEntries.begin(), fileEntries.end(), host) != fileEntries.end()) continue;
    fileEntries.push_back(std::move(host));
  }

  const std::string program = ProgramOrFail();
  WorkFolder work;
  // A new archive is written under a temporary name and renamed at the end; an update works on the
  // archive itself.
  const std::string target = mode == VEL_CREATE_NEW ? ReserveTemporaryName(archive) : archive;
  // Removes the temporary archive on every exit, including a throw, unless the rename succeeded.
  // In update mode the path is empty, so the archive being updated is never removed.
  struct RemoveUnlessKept {
    std::string path;
    bool keep = false;
    ~RemoveUnlessKept() {
      if (!keep) ::unlink(path.c_str());
    }
  } partial{mode == VEL_CREATE_NEW ? target : std::string()};

  RunRequest request;
  request.program = program;
  // With a base folder, 7-Zip runs there so the relative mask entries resolve against it;
  // otherwise it runs in the private work folder.
  request.workingFolder = base.empty() ? work.Path() : base;
  request.arguments = {mode == VEL_CREATE_NEW ? "a" : "u", "-t7z"};
  request.arguments.insert(request.arguments.end(), std::begin(kCommonSwitches),
                           std::end(kCommonSwitches));
  // "-p" without a value makes 7-Zip ask, and we answer through its standard input.
  if (!secret.empty()) request.arguments.emplace_back("-p");
  request.arguments.insert(request.arguments.end(), methods.arguments.begin(),
                           methods.arguments.end());
  // -ir@ takes the masks recursively from the list file, and -i@ takes the files as listed. Both
  // list files live in the work folder and are removed with it.
  if (!maskEntries.empty())
    request.arguments.push_back("-ir@" + work.WriteList("masks.lst", maskEntries));
  if (!fileEntries.empty())
    request.arguments.push_back("-i@" + work.WriteList("files.lst", fileEntries));
  request.arguments.emplace_back("--");
  request.arguments.push_back(target);
  // Adds use only the given password; the password callback is never consulted here.
  request.password = [&secret]() -> std::optional<std::string> {
    if (secret.empty()) return std::nullopt;
    return secret;
  };
  // Progress totals come from the parser, which learns them from 7-Zip's own announcement while
  // adding.
  request.progress = [&](const OutputParser& parser) {
    return Report(parser, parser.TotalBytes(), parser.TotalItems(), callbacks);
  };

  const RunOutcome outcome = RunSevenZip(request);
  // Unlike extraction, an add fails on any non-zero exit code, warnings included.
  if (outcome.cancelled || outcome.promptUnanswered || outcome.exitCode != 0) {
    FailFromRun(outcome, Operation::kCreate);
  }
  if (mode == VEL_CREATE_NEW) {
    std::error_code ec;
    // The archive is replaced only after 7-Zip has finished. If the rename fails, partial's
    // destructor removes the temporary file.
    fs::rename(target, archive, ec);
    if (ec) throw Failed{VEL_ERROR_RENAME, archive + ": " + ec.message()};
    partial.keep = true;
  }
}

// Where an item lands below the target, or nothing for a name that would leave it
// ("..", absolute): 7-Zip rewrites such names itself, so we never touch that path.
std::optional<std::string> PathInside(const std::string& target, const std::string& item,
                                      bool withPaths) {
  // Without paths only the last name part matters, because the e command drops folders.
  const std::string relative = withPaths ? item : ExtractFileName(item);
  if (relative.empty() || relative.front() == '/') return std::nullopt;
  std::size_t start = 0;
  // Walks the '/'-separated parts, including an empty part after a trailing '/'. Any part equal to
  // ".." rejects the name: "a/../b" gives nothing, while "a/..b" is kept.
  while (start <= relative.size()) {
    std::size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    if (relative.compare(start, end - start, "..") == 0) return std::nullopt;
    start = end + 1;
  }
  return target + relative;
}

// 7-Zip keeps what it wrote of an item whose check failed; its messages end in the name.
void RemoveBrokenFiles(const std::string& errors, const std::string& target, bool withPaths,
                       const std::set<std::string>& selected) {
  // Error lines read "ERROR: <text> : <item>"; the item is taken as everything after the last " :
  // ".
  std::size_t pos = 0;
  while (pos < errors.size()) {
    std::size_t end = errors.find('\n', pos);
    if (end == std::string::npos) end = errors.size();
    const std::string_view line(errors.data() + pos, end - pos);
    pos = end + 1;
    const std::size_t colon = line.rfind(" : ");
    if (!line.starts_with("ERROR:") || colon == std::string_view::npos) continue;
    const std::string item(line.substr(colon + 3));
    // Only names that the extraction selected are removed, and only through PathInside, so nothing
    // outside the target is unlinked.
    if (selected.count(item) == 0) continue;
    if (const auto path = PathInside(target, item, withPaths)) ::unlink(path->c_str());
  }
}

void Extract(const char* archivePath, int32_t withPaths, const char* targetFolder,
             VelItemList names, int32_t keepBroken, const char* password,
             const VelCallbacks& callbacks) {
  const std::string archive = ArchivePathOrFail(archivePath);
  // Both flags must be exactly 0 or 1.
  if ((withPaths != 0 && withPaths != 1) || (keepBroken != 0 && keepBroken != 1)) {
    throw Failed{VEL_ERROR_BAD_PARAMETER, "unknown extraction mode"};
  }
  if (targetFolder == nullptr || *targetFolder == '\0' || HasLineBreak(targetFolder)) {
    throw Failed{VEL_ERROR_OUTPUT_FOLDER, "no target folder"};
  }
  const std::string target = WithTrailingSeparator(AbsoluteHostPath(targetFolder));
  std::vector<std::string> wanted = ReadItemList(names);
  // Wanted names are compared with listed paths in host form, and the same list is written for
  // 7-Zip.
  for (std::string& name : wanted) name = ToHostPath(name);
  RequireExistingArchive(archive);
  const std::string program = ProgramOrFail();
  WorkFolder work;
  PasswordSource secret(password, callbacks);

  // The listing gives the totals for the progress and tells which files already exist.
  const std::vector<ListedItem> items = ListItems(program, archive, work, secret);
  // An empty selection means everything. A name matches itself and anything below it: "docs"
  // selects "docs" and "docs/a.txt" but not "docs2".
  auto isWanted = [&wanted](const std::string& path) {
    if (wanted.empty()) return true;
    for (const std::string& name : wanted) {
      if (path == name ||
          (path.size() > name.size() && path.starts_with(name) && path[name.size()] == '/')) {
        return true;
      }
    }
    return false;
  };
  int64_t totalBytes = 0;
  int64_t totalItems = 0;
  std::set<std::string> selected;
  std::string firstExisting;
  // Folders are skipped: totals count files only, and only files are recorded for later removal.
  for (const ListedItem& item : items) {
    if (item.folder || !isWanted(item.path)) continue;
    totalBytes += item.size;
    ++totalItems;
    selected.insert(item.path);
    const auto destination = PathInside(target, item.path, withPaths != 0);
    // Only the first existing destination is asked about; the single answer then holds for every
    // conflict in the run.
    if (firstExisting.empty() && destination && FileExists(*destination)) {
      firstExisting = *destination;
    }
  }

  // When no file exists yet, or no overwrite callback is given, existing files are skipped.
  const char* overwriteSwitch = "-aos";
  if (!firstExisting.empty()) {
    const int32_t answer = callbacks.overwrite != nullptr
                               ? callbacks.overwrite(callbacks.context, firstExisting.c_str())
                               : VEL_OVERWRITE_SKIP;
    // Maps the answer onto 7-Zip's overwrite modes: -aos skips, -aou renames the extracted file,
    // -aot renames the existing one and -aoa overwrites. An answer of 0 cancels the whole
    // extraction before 7-Zip runs.
    switch (answer) {
      case VEL_OVERWRITE_SKIP:
        overwriteSwitch = "-aos";
        break;
      case VEL_OVERWRITE_RENAME_NEW:
        overwriteSwitch = "-aou";
        break;
      case VEL_OVERWRITE_RENAME_EXISTING:
        overwriteSwitch = "-aot";
        break;
      case VEL_OVERWRITE_ALL:
        overwriteSwitch = "-aoa";
        break;
      case 0:
        throw Failed{VEL_ERROR_CANCELLED, ""};
      default:
        throw Failed{VEL_ERROR_BAD_PARAMETER, "unknown overwrite answer"};
    }
  }

  RunRequest request;
  request.program = program;
  request.workingFolder = work.Path();
  // x keeps the stored folders; e puts every file directly in the target.
  request.arguments = {withPaths != 0 ? "x" : "e", "-t7z"};
  request.arguments.insert(request.arguments.end(), std::begin(kCommonSwitches),
                           std::end(kCommonSwitches));
  request.arguments.push_back("-o" + target);
  request.arguments.emplace_back(overwriteSwitch);
  if (!wanted.empty()) request.arguments.push_back("-i@" + work.WriteList("names.lst", wanted));
  request.arguments.emplace_back("--");
  request.arguments.push_back(archive);
  request.password = [&secret] { return secret(); };
  request.progress = [&](const OutputParser& parser) {
    return Report(parser, totalBytes, totalItems, callbacks);
  };

  const RunOutcome outcome = RunSevenZip(request);
  // Exit code 1 is a warning and still counts as success.
  const bool ok = !outcome.cancelled && !outcome.promptUnanswered &&
                  (outcome.exitCode == 0 || outcome.exitCode == 1);
  if (!ok) {
    // No files are removed after a cancel. Otherwise, unless the caller keeps broken files, the
    // selected items named in error lines are removed before the failure is thrown.
    if (keepBroken == 0 && !outcome.cancelled) {
      RemoveBrokenFiles(outcome.errors, target, withPaths != 0, selected);
    }
    FailFromRun(outcome, Operation::kExtract);
  }
}

// Owns the strings and records handed to the caller; it is returned as an opaque handle and freed
// by CloseListArchive.
struct ListHandle {
  std::vector<std::string> paths;
  std::vector<VelListEntry> entries;
};

intptr_t List(const char* archivePath, int32_t format, const VelCallbacks& callbacks, int32_t flags,
              int32_t reserved1, int32_t reserved2, const char* password, VelListEntry** entries,
              int32_t* count) {
  // The outputs are cleared right after the check, so any later failure leaves them null and zero.
  if (entries == nullptr || count == nullptr) {
    throw Failed{VEL_ERROR_BAD_PARAMETER, "no place for the entries"};
  }
  *entries = nullptr;
  *count = 0;
  const std::string archive = ArchivePathOrFail(archivePath);
  if (format != VEL_FORMAT_DEFAULT && format != VEL_FORMAT_7Z) {
    throw Failed{VEL_ERROR_UNKNOWN_TYPE, std::to_string(format)};
  }
  // VEL_LIST_FILES_ONLY is the only known flag; any other bit, or a non-zero reserved value, is
  // refused.
  if ((flags & ~VEL_LIST_FILES_ONLY) != 0 || reserved1 != 0 || reserved2 != 0) {
    throw Failed{VEL_ERROR_BAD_PARAMETER, "unknown listing flags"};
  }
  RequireExistingArchive(archive);
  const std::string program = ProgramOrFail();
  WorkFolder work;
  PasswordSource secret(password, callbacks);
  const std::vector<ListedItem> items = ListItems(program, archive, work, secret);

  auto handle = std::make_unique<ListHandle>();
  for (const ListedItem& item : items) {
    if ((flags & VEL_LIST_FILES_ONLY) != 0 && item.folder) continue;
    handle->paths.push_back(item.path);
  }
  // Paths first: the entries point into strings that no longer move.
  std::size_t next = 0;
  // next walks paths in step with this loop, because both loops skip the same items.
  for (const ListedItem& item : items) {
    if ((flags & VEL_LIST_FILES_ONLY) != 0 && item.folder) continue;
    VelListEntry entry{};
    entry.path = handle->paths[next++].c_str();
    entry.size = item.size;
    entry.packedSize = item.packedSize;
    entry.crc = item.crc;
    entry.flags =
        (item.folder ? VEL_ENTRY_FOLDER : 0u) | (item.encrypted ? VEL_ENTRY_ENCRYPTED : 0u);
    entry.modified = item.modified;
    entry.attributes = item.attributes;
    handle->entries.push_back(entry);
  }
  *entries = handle->entries.empty() ? nullptr : handle->entries.data();
  *count = static_cast<int32_t>(handle->entries.size());
  // The handle is non-zero even for an empty listing, and it must be passed to CloseListArchive;
  // zero means failure.
  return reinterpret_cast<intptr_t>(handle.release());
}

// Runs an entry point's body and turns any exception into lastError, lastDetail and the given
// failure value. Both are reset first, so after a success GetLastArchiveError returns 0.
template <typename Body>
auto Guarded(Body body, decltype(body()) failureValue) -> decltype(body()) {
  lastError = 0;
  lastDetail.clear();
  try {
    return body();
  } catch (const Failed& failed) {
    lastError = failed.code;
    lastDetail = failed.detail;
  } catch (const std::exception& e) {
    lastError = VEL_ERROR_GENERAL;
    lastDetail = e.what();
  } catch (...) {
    lastError = VEL_ERROR_GENERAL;
    lastDetail = "unexpected failure";
  }
  return failureValue;
}

}  // namespace

}  // namespace ziv::sevenzip

using ziv::sevenzip::Guarded;

namespace {

// The context-free callbacks of the plain calls, carried as the context of the others.
struct PlainCallbacks {
  VelProgressCallback progress = nullptr;
  VelCountCallback counts = nullptr;
  VelPasswordCallback password = nullptr;
  VelOverwriteCallback overwrite = nullptr;

  // Returns callbacks whose context is this object, so the object must outlive them; each plain
  // entry point keeps it on its stack for the whole call. Only non-null functions get a forwarding
  // lambda, and the rest stay null.
  [[nodiscard]] VelCallbacks WithContext() {
    VelCallbacks callbacks{this, nullptr, nullptr, nullptr, nullptr};
    if (progress != nullptr) {
      callbacks.progress = [](void* self, const char* item, int64_t done, int64_t total) {
        return static_cast<PlainCallbacks*>(self)->progress(item, done, total);
      };
    }
    if (counts != nullptr) {
      callbacks.counts = [](void* self, int32_t done, int32_t total) {
        return static_cast<PlainCallbacks*>(self)->counts(done, total);
      };
    }
    if (password != nullptr) {
      callbacks.password = [](void* self, char* buffer, int32_t size) {
        return static_cast<PlainCallbacks*>(self)->password(buffer, size);
      };
    }
    if (overwrite != nullptr) {
      callbacks.overwrite = [](void* self, const char* existingPath) {
        return static_cast<PlainCallbacks*>(self)->overwrite(existingPath);
      };
    }
    return callbacks;
  }
};

// A null callbacks pointer becomes a set whose functions and context are all null.
const VelCallbacks& OrNone(const VelCallbacks* callbacks) {
  static constexpr VelCallbacks kNone{nullptr, nullptr, nullptr, nullptr, nullptr};
  return callbacks != nullptr ? *callbacks : kNone;
}

}  // namespace

// Returns 1 on success and 0 on failure, with the reason in GetLastArchiveError and
// GetLastArchiveErrorDetail.
extern "C" int32_t CreateArchiveWithContext(const char* archivePath, int32_t mode,
                                            VelItemList folderMasks, VelItemList files,
                                            int32_t format, const char* switches,
                                            const char* password, const VelCallbacks* callbacks,
                                            int32_t reserved) {
  return Guarded(
      [&]() -> int32_t {
        ziv::sevenzip::Create(archivePath, mode, folderMasks, files, format, switches, password,
                              OrNone(callbacks), reserved);
        return 1;
      },
      0);
}

// Always creates a new 7z archive; items below baseFolder are stored relative to it.
extern "C" int32_t CreateArchiveBelowWithContext(const char* archivePath, const char* baseFolder,
                                                 VelItemList folderMasks, VelItemList files,
                                                 const char* switches, const char* password,
                                                 const VelCallbacks* callbacks) {
  return Guarded(
      [&]() -> int32_t {
        ziv::sevenzip::Create(archivePath, VEL_CREATE_NEW, folderMasks, files, VEL_FORMAT_7Z,
                              switches, password, OrNone(callbacks), 0, baseFolder);
        return 1;
      },
      0);
}

extern "C" int32_t CreateArchive(const char* archivePath, int32_t mode, VelItemList folderMasks,
                                 VelItemList files, int32_t format, const char* switches,
                                 const char* password, VelProgressCallback progress,
                                 VelCountCallback counts, int32_t reserved) {
  // Only progress and counts are carried; adds never ask for a password through a callback.
  PlainCallbacks plain{progress, counts, nullptr, nullptr};
  const VelCallbacks callbacks = plain.WithContext();
  return CreateArchiveWithContext(archivePath, mode, folderMasks, files, format, switches, password,
                                  &callbacks, reserved);
}

extern "C" int32_t ExtractArchiveWithContext(const char* archivePath, int32_t withPaths,
                                             const char* targetFolder, VelItemList names,
                                             int32_t keepBroken, const char* password,
                                             const VelCallbacks* callbacks) {
  return Guarded(
      [&]() -> int32_t {
        ziv::sevenzip::Extract(archivePath, withPaths, targetFolder, names, keepBroken, password,
                               OrNone(callbacks));
        return 1;
      },
      0);
}

extern "C" int32_t ExtractArchive(const char* archivePath, int32_t withPaths,
                                  const char* targetFolder, VelItemList names, int32_t keepBroken,
                                  const char* password, VelPasswordCallback passwordCallback,
                                  VelProgressCallback progress, VelCountCallback counts,
                                  VelOverwriteCallback overwrite) {
  PlainCallbacks plain{progress, counts, passwordCallback, overwrite};
  const VelCallbacks callbacks = plain.WithContext();
  return ExtractArchiveWithContext(archivePath, withPaths, targetFolder, names, keepBroken,
                                   password, &callbacks);
}

extern "C" intptr_t OpenListArchiveWithContext(const char* archivePath, int32_t format,
                                               int32_t flags, const char* password,
                                               const VelCallbacks* callbacks,
                                               VelListEntry** entries, int32_t* count) {
  return Guarded(
      [&]() -> intptr_t {
        return ziv::sevenzip::List(archivePath, format, OrNone(callbacks), flags, 0, 0, password,
                                   entries, count);
      },
      intptr_t{0});
}

extern "C" intptr_t OpenListArchive(const char* archivePath, int32_t format,
                                    VelPasswordCallback passwordCallback, int32_t flags,
                                    int32_t reserved1, int32_t reserved2, const char* password,
                                    VelListEntry** entries, int32_t* count) {
  // Calls List directly, not the context variant, so that reserved1 and reserved2 reach its check.
  PlainCallbacks plain{nullptr, nullptr, passwordCallback, nullptr};
  const VelCallbacks callbacks = plain.WithContext();
  return Guarded(
      [&]() -> intptr_t {
        return ziv::sevenzip::List(archivePath, format, callbacks, flags, reserved1, reserved2,
                                   password, entries, count);
      },
      intptr_t{0});
}

// Deleting 0 does nothing, so passing the result of a failed open is allowed.
extern "C" void CloseListArchive(intptr_t handle) {
  delete reinterpret_cast<ziv::sevenzip::ListHandle*>(handle);
}

extern "C" int32_t GetArchiveProgramPath(char* buffer, int32_t size) {
  return Guarded(
      [&]() -> int32_t {
        const std::optional<std::string> program = ziv::sevenzip::LocateProgram();
        // Returns 0 when the program is not found or the buffer cannot hold the path with its
        // terminator; a 10-character path needs a size of 11 or more. Returning 0 here is not an
        // exception, so lastError stays 0.
        if (!program || buffer == nullptr || size <= 0 ||
            program->size() >= static_cast<std::size_t>(size)) {
          return 0;
        }
        std::memcpy(buffer, program->c_str(), program->size() + 1);
        return 1;
      },
      0);
}

extern "C" int32_t GetLastArchiveError(void) { return ziv::sevenzip::lastError; }

// The pointer stays valid until the next entry-point call on the same thread resets or sets the
// detail.
extern "C" const char* GetLastArchiveErrorDetail(void) { return ziv::sevenzip::lastDetail.c_str(); }
