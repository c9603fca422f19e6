/*
 * Places a merge module's files. The ModuleFiles constructor numbers the module's files after the
 * database's highest sequence. RewriteFileRow writes those numbers into the copied File rows and
 * marks them uncompressed. ExtendMedia makes the Media table cover the new numbers. Extract copies
 * the module's embedded cabinet to a temporary file and unpacks it through the cabinet library's
 * callbacks, into folders resolved from the Directory table. The constructor must run before the
 * File rows are merged, and Extract after the File and Component rows have reached the database.
 */
#include "libs/mergemod/module_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "libs/cabinet/cabinet.h"

namespace ziv::mergemod {
namespace {

constexpr const char* kModuleCabinet = "MergeModule.CAB";
constexpr int32_t kCompressed = 0x4000;
constexpr int32_t kNoncompressed = 0x2000;

// The long name of a "short|long" name.
std::string LongName(const std::string& name) {
  // Without a bar the whole name is returned: "PROG~1|Program" gives "Program", and "App" stays
  // "App".
  const std::size_t bar = name.find('|');
  return bar == std::string::npos ? name : name.substr(bar + 1);
}

// One folder or file name from the module, made safe to join to a path.
const std::string& SafeName(const std::string& name) {
  // The four-character string keeps the NUL, so an embedded NUL is refused too. The same reference
  // comes back, so a temporary argument must be used within the same expression.
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string("/\\:\0", 4)) != std::string::npos) {
    throw MergeError("The module names the file or folder \"" + name +
                     "\", which cannot be placed");
  }
  return name;
}

// The folders below the source root of each directory, from the Directory table.
class SourceFolders {
 public:
  explicit SourceFolders(Database& database) {
    for (const Row& row :
         database.Select("SELECT `Directory`, `Directory_Parent`, `DefaultDir` FROM `Directory`")) {
      rows_[row[0].bytes] = {row[1].bytes, row[2].bytes};
    }
  }

  // Walks parent links up to the root, which is a row whose parent is empty or itself. Each step
  // takes the source half of a "target:source" DefaultDir and its long name. "." adds no folder.
  // With TARGETDIR as the root, A under it with "a|App" and B under A with "b|Bin", B gives
  // "App/Bin/". More than 256 steps counts as a circle.
  std::string Path(const std::string& directory) const {
    std::vector<std::string> parts;
    std::string current = directory;
    for (int depth = 0;; ++depth) {
      if (depth > 256) throw MergeError("The Directory table has a circle at " + directory);
      const auto it = rows_.find(current);
      if (it == rows_.end()) throw MergeError("The Directory table has no folder " + current);
      const auto& [parent, defaultDir] = it->second;
      if (parent.empty() || parent == current) break;  // the source root
      std::string source = defaultDir;
      const std::size_t colon = source.find(':');
      if (colon != std::string::npos) source = source.substr(colon + 1);
      source = LongName(source);
      if (source != ".") parts.push_back(SafeName(source));
      current = parent;
    }
    std::string path;
    // The parts were collected from the leaf upward, so they are joined in reverse.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) path += *it + "/";
    return path;
  }

 private:
  std::map<std::string, std::pair<std::string, std::string>> rows_;
};

// A temporary copy of the module's cabinet, removed when done.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& bytes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ziv-msm-XXXXXX").string();
    // mkstemp replaces the X's in the pattern in place, which is why the writable data() buffer is
    // passed.
    const int fd = mkstemp(pattern.data());
    if (fd < 0) throw MergeError("cannot create a temporary file for the module's cabinet");
    path_ = pattern;
    std::size_t done = 0;
    // write may store fewer bytes than asked, so the loop continues until every byte is written.
    while (done < bytes.size()) {
      const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
      if (wrote <= 0) {
        close(fd);
        throw MergeError("cannot write the module's cabinet to " + path_);
      }
      done += static_cast<std::size_t>(wrote);
    }
    close(fd);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

struct Extraction {
  // done holds the keys whose destination file was opened. failure holds the first reason the
  // extraction stopped.
  std::map<std::string, std::string> targets;  // file key -> destination
  std::set<std::string> done;
  std::string failure;
};

void* Allocate(UINT size) { return malloc(size); }
void Free(void* memory) { free(memory); }
INT_PTR Open(char* path, int flags, int) {
  // The library opens only the cabinet itself through this callback.
  return (flags & 3) == CAB_O_RDONLY ? open(path, O_RDONLY | O_CLOEXEC) : -1;
}
// A read error becomes (UINT)-1, the cabinet library's failure value.
UINT Read(INT_PTR fd, void* buffer, UINT size) {
  const ssize_t got = read(static_cast<int>(fd), buffer, size);
  return got < 0 ? static_cast<UINT>(-1) : static_cast<UINT>(got);
}
// Short writes are retried, and the full size is reported only when every byte is written.
UINT Write(INT_PTR fd, void* buffer, UINT size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t wrote =
        write(static_cast<int>(fd), static_cast<char*>(buffer) + done, size - done);
    if (wrote <= 0) return static_cast<UINT>(-1);
    done += static_cast<std::size_t>(wrote);
  }
  return size;
}
int Close(INT_PTR fd) { return close(static_cast<int>(fd)); }
long Seek(INT_PTR fd, long distance, int whence) {
  return static_cast<long>(lseek(static_cast<int>(fd), distance, whence));
}

// For each cabinet entry, psz1 is matched against the module's File keys. Returning 0 skips the
// entry, -1 stops the whole copy, and a descriptor receives the data. That descriptor comes back
// as hf in the close notice.
INT_PTR Notify(FDINOTIFICATIONTYPE type, FDINOTIFICATION* info) {
  auto* extraction = static_cast<Extraction*>(info->pv);
  if (type == fdintCOPY_FILE) {
    const auto it = extraction->targets.find(info->psz1 != nullptr ? info->psz1 : "");
    if (it == extraction->targets.end()) return 0;  // not one of the module's files
    std::error_code error;
    // An error here is ignored, because the following open fails and reports it.
    std::filesystem::create_directories(std::filesystem::path(it->second).parent_path(), error);
    // Never through a link that something placed where the file goes.
    const int fd =
        open(it->second.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
      extraction->failure = "cannot write " + it->second;
      return -1;
    }
    extraction->done.insert(it->first);
    return fd;
  }
  if (type == fdintCLOSE_FILE_INFO) {
    if (close(static_cast<int>(info->hf)) != 0) {
      extraction->failure = "cannot finish writing a file of the module";
      return FALSE;
    }
    return TRUE;
  }
  return 0;
}

}  // namespace

ModuleFiles::ModuleFiles(Database& database, Database& module) {
  if (!module.HasTable("File")) return;
  std::vector<std::pair<int32_t, std::string>> files;
  for (const Row& row : module.Select("SELECT `File`, `Sequence` FROM `File`")) {
    files.emplace_back(row[1].IsNull() ? 0 : row[1].integer, row[0].bytes);
  }
  std::sort(files.begin(), files.end());
  int32_t last = 0;
  if (database.HasTable("File")) {
    for (const Row& row : database.Select("SELECT `Sequence` FROM `File`")) {
      if (!row[0].IsNull()) last = std::max(last, row[0].integer);
    }
  }
  if (database.HasTable("Media")) {
    for (const Row& row : database.Select("SELECT `LastSequence` FROM `Media`")) {
      if (!row[0].IsNull()) last = std::max(last, row[0].integer);
    }
  }
  // Files are ordered by their module sequence and then by key, with a null sequence counted as 0.
  // If the database's highest number is 15, module files "B" at 2 and "A" at 1 become A=16 and
  // B=17, and last_ becomes 17.
  for (const auto& [order, key] : files) sequence_[key] = ++last;
  last_ = last;
}

void ModuleFiles::RewriteFileRow(const TableSchema& schema, Row& row) const {
  const int sequence = schema.Column("Sequence");
  const int attributes = schema.Column("Attributes");
  if (sequence < 0 || attributes < 0)
    throw MergeError("The module's File table lacks its Sequence or Attributes");
  // The first cell is taken as the File key. Every key of the module's File table got a number in
  // the constructor.
  row[static_cast<std::size_t>(sequence)] = Cell::Integer(sequence_.at(row[0].bytes));
  const int32_t old = row[static_cast<std::size_t>(attributes)].IsNull()
                          ? 0
                          : row[static_cast<std::size_t>(attributes)].integer;
  // Clears the compressed bit and sets the uncompressed one: an old 0x4001 becomes 0x2001, and a
  // null value becomes 0x2000.
  row[static_cast<std::size_t>(attributes)] = Cell::Integer((old & ~kCompressed) | kNoncompressed);
}

void ModuleFiles::ExtendMedia(Database& database) const {
  if (Empty()) return;
  if (!database.HasTable("Media")) throw MergeError("The database has no Media table");
  const std::vector<Row> rows =
      database.Select("SELECT `DiskId`, `Cabinet` FROM `Media` ORDER BY `DiskId`");
  // The last disk in DiskId order without a cabinet is stretched to the new last sequence.
  // Otherwise a new disk follows it, with DiskId 1 when Media is empty and the highest DiskId plus
  // one when not.
  if (!rows.empty() && rows.back()[1].IsNull()) {
    database.Execute("UPDATE `Media` SET `LastSequence` = ? WHERE `DiskId` = ?",
                     {Cell::Integer(last_), rows.back()[0]});
    return;
  }
  const int32_t disk = rows.empty() ? 1 : rows.back()[0].integer + 1;
  database.Execute("INSERT INTO `Media` (`DiskId`, `LastSequence`) VALUES (?, ?)",
                   {Cell::Integer(disk), Cell::Integer(last_)});
}

void ModuleFiles::Extract(Database& database, Database& module,
                          const std::string& extractionFolder) const {
  if (Empty()) return;
  const std::vector<Row> cabinet = module.Select(
      "SELECT `Name`, `Data` FROM `_Streams` WHERE `Name` = ?", {Cell::Text(kModuleCabinet)});
  if (cabinet.empty() || cabinet.front()[1].bytes.empty()) {
    throw MergeError("The module has files but no " + std::string(kModuleCabinet) + " stream");
  }
  const SourceFolders folders(database);
  Extraction extraction;
  std::string root = extractionFolder;
  if (!root.empty() && root.back() != '/') root += '/';
  // Every destination is resolved before the cabinet is opened, so a bad folder or name fails
  // before any file is written.
  for (const auto& [key, number] : sequence_) {
    const std::vector<Row> file = database.Select(
        "SELECT `Component`.`Directory_`, `File`.`FileName` FROM `File`, `Component` WHERE "
        "`File`.`File` = ? AND `File`.`Component_` = `Component`.`Component`",
        {Cell::Text(key)});
    if (file.empty()) throw MergeError("The module's file " + key + " belongs to no component");
    extraction.targets[key] =
        root + folders.Path(file.front()[0].bytes) + SafeName(LongName(file.front()[1].bytes));
  }

  // FDICopy opens the cabinet by name and folder, so the stream's bytes are placed in a file
  // first.
  const TemporaryFile copy(cabinet.front()[1].bytes);
  const std::filesystem::path cabinetPath(copy.Path());
  std::string name = cabinetPath.filename().string();
  std::string folder = cabinetPath.parent_path().string() + "/";
  ERF erf{};
  HFDI fdi = FDICreate(Allocate, Free, Open, Read, Write, Close, Seek, cpuUNKNOWN, &erf);
  if (fdi == nullptr) throw MergeError("cannot start reading the module's cabinet");
  const BOOL copied = FDICopy(fdi, name.data(), folder.data(), 0, Notify, nullptr, &extraction);
  FDIDestroy(fdi);
  std::string failure = extraction.failure;
  if (failure.empty() && !copied) {
    failure =
        "The module's cabinet cannot be read (cabinet error " + std::to_string(erf.erfOper) + ")";
  }
  // Any file with no matching cabinet entry also fails the extraction, and only the first reason
  // is kept.
  for (const auto& [key, target] : extraction.targets) {
    if (failure.empty() && extraction.done.count(key) == 0)
      failure = "The module's cabinet lacks the file " + key;
  }
  if (failure.empty()) return;
  // The merge as a whole failed: none of its files stays behind.
  for (const std::string& key : extraction.done) {
    std::error_code ignored;
    std::filesystem::remove(extraction.targets.at(key), ignored);
  }
  throw MergeError(failure);
}

}  // namespace ziv::mergemod
