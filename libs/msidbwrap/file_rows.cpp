/*
 * Writes the File, SelfReg and Media rows of installed files and remembers, for each file key, its
 * component, directory and target name. Add checks the request and resolves the destination
 * directory. It then reuses the component shared by the action's files in that folder, or creates
 * one with this file as key path. Each File row takes the next running sequence, and the last
 * sequence per disk is kept for WriteMedia. KeyPathComponent later moves a file that is not its
 * component's key path into a component of its own. WriteMedia reads the sequences recorded by
 * earlier Add calls.
 */
#include "libs/msidbwrap/file_rows.h"

#include <limits>

#include "libs/msidbwrap/argument_checks.h"
#include "libs/msidbwrap/path_text.h"
#include "libs/msidbwrap/table_file.h"

namespace ziv::msidbwrap {
namespace {

// These bits pass into the File row; MSIDBWRAP_FILE_SELF_REGISTER is also accepted by Check but
// becomes a SelfReg row instead.
constexpr uint32_t kFileAttributeBits = 1 | 2 | 4 | 512 | 1024 | 4096 | 8192 | 16384;
constexpr uint32_t kMaxShort = 32767;

bool IsDecimal(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// "a", "a.b", "a.b.c" or "a.b.c.d" with parts up to 65535.
bool IsVersion(const std::string& text) {
  int parts = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    // substr with npos takes the rest of the text, so an empty part, as in "1..2" or a trailing
    // dot, fails IsDecimal.
    const std::string part = text.substr(start, dot == std::string::npos ? dot : dot - start);
    // The length check runs before stoul, so very long digit strings never reach the conversion.
    if (!IsDecimal(part) || part.size() > 5 || std::stoul(part) > 65535) return false;
    ++parts;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // A fifth part is refused only after the loop, so "1.2.3.4.5" checks every part and then fails.
  return parts <= 4;
}

}  // namespace

void FileRows::Check(const FileRequest& file) {
  if (file.diskId < 1 || file.diskId > kMaxShort) {
    InvalidArgument("disk number out of range: " + std::to_string(file.diskId));
  }
  if (file.sourcePath.empty()) InvalidArgument("empty source path");
  // Without a target name, the file keeps the last segment of its source path.
  const std::string name =
      file.targetName.empty() ? SplitFolderAndName(file.sourcePath).second : file.targetName;
  if (!IsValidLongName(name)) InvalidArgument("file name not allowed: " + name);
  // The size must fit the signed 32-bit column; the cast in Add relies on this check.
  if (file.size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    InvalidArgument("file larger than the installer's 2 GB limit: " + file.sourcePath);
  }
  if (!file.version.empty() && !IsVersion(file.version)) {
    InvalidArgument("not a file version: " + file.version);
  }
  if ((file.attributes & ~(kFileAttributeBits | MSIDBWRAP_FILE_SELF_REGISTER)) != 0) {
    InvalidArgument("unknown file attribute bits: " + std::to_string(file.attributes));
  }
}

std::string FileRows::Add(const LineContext& line, const FileRequest& file, Placement placement,
                          const std::string& component) {
  Check(file);
  const auto [sourceFolder, sourceName] = SplitFolderAndName(file.sourcePath);
  const std::string name = file.targetName.empty() ? sourceName : file.targetName;
  // InstallFile refuses an empty folder before calling this, so this branch is reached only
  // through other callers of Add.
  const std::string directory = file.destinationFolder.empty()
                                    ? std::string("TARGETDIR")
                                    : directories_.FileFolder(file.destinationFolder, sourceFolder);
  const std::string fileKey = tables_.NewKey(FileRecord::Schema(), "f_" + name);

  // A non-empty component argument is used as given; with kShared, a component already made for
  // this line and directory takes its place.
  std::string owner = component;
  if (placement == Placement::kShared) {
    // Files of one action and folder share a component; its first file is the key path.
    if (std::optional<std::string> shared = components_.SharedFilesComponent(line, directory))
      owner = *shared;
  }
  const bool newComponent = owner.empty();
  if (newComponent) owner = components_.NewKey(line.feature);
  // libmsi compares a new row with every row of its table, unless one of the row's key texts
  // is new to the database. So each table's rows go in while their key texts are still new:
  // FeatureComponents (new component), File (new file key); only Component pays the check.
  if (newComponent) components_.LinkFeature(line.feature, owner);
  // Each file takes the next sequence number, in call order, across all disks.
  const int32_t sequence = ++sequence_;
  tables_.Insert(
      FileRecord{.file = fileKey,
                 .component = owner,
                 .fileName = directories_.NameField(directories_.NameSpace(directory), name),
                 .fileSize = static_cast<int32_t>(file.size),
                 .version = file.version,
                 .language = file.language,
                 .attributes = static_cast<int32_t>(file.attributes & kFileAttributeBits),
                 .sequence = sequence});
  if ((file.attributes & MSIDBWRAP_FILE_SELF_REGISTER) != 0) {
    tables_.Insert(SelfRegRecord{.file = fileKey, .cost = std::nullopt});
  }
  // The shared component is recorded only after its row exists, so the next file of the same line
  // and folder reuses it and leaves this file as its key path.
  if (newComponent) {
    components_.Add(owner, line, directory, fileKey,
                    placement == Placement::kShared ? "files" : "file", name);
    if (placement == Placement::kShared)
      components_.SetSharedFilesComponent(line, directory, owner);
  }
  // entryByKey_ is indexed by the text id of the file key and grows to the pool's size. Find
  // treats a slot whose component is kNone as no file.
  const uint32_t keyText = texts_.Add(fileKey);
  const Entry entry{texts_.Add(owner), texts_.Add(directory), texts_.Add(name)};
  if (entryByKey_.size() < texts_.Size()) entryByKey_.resize(texts_.Size());
  entryByKey_[keyText] = entry;
  // Overwritten on every file; because sequences only rise, this holds the highest sequence on the
  // disk.
  lastSequenceByDisk_[file.diskId] = sequence;
  return fileKey;
}

std::string FileRows::InstallFile(const LineContext& line, const FileRequest& file) {
  if (file.destinationFolder.empty()) InvalidArgument("empty destination folder");
  return Add(line, file, Placement::kShared);
}

const FileRows::Entry* FileRows::Find(const std::string& fileKey) const {
  const uint32_t keyText = texts_.Find(fileKey);
  if (keyText == TextPool::kNone || keyText >= entryByKey_.size()) return nullptr;
  const Entry& entry = entryByKey_[keyText];
  return entry.component != TextPool::kNone ? &entry : nullptr;
}

std::string FileRows::ComponentOf(const std::string& fileKey) const {
  const Entry* entry = Find(fileKey);
  if (entry == nullptr)
    throw WrapError(MSIDBWRAP_E_NOT_FOUND, "unknown file reference: " + fileKey);
  return std::string(texts_.Text(entry->component));
}

// Calling this twice for one file returns the same component the second time, because the new
// component's key path is that file.
std::string FileRows::KeyPathComponent(const std::string& fileKey) {
  Entry* const it = Find(fileKey);
  if (it == nullptr) {
    throw WrapError(MSIDBWRAP_E_NOT_FOUND, "unknown file reference: " + fileKey);
  }
  const std::string component(texts_.Text(it->component));
  const Components::Info current = components_.Of(component);
  if (current.keyPath == fileKey) return component;
  // Advertised entries start their component's key path, so the file gets a component of
  // its own; the shared component keeps its first file as key path.
  const LineContext line{current.feature, current.condition, current.attributes};
  const std::string owner = components_.NewKey(current.feature);
  // Only the Component_ column of the existing File row changes; its sequence, name and size stay.
  tables_.Set(FileRecord::Schema(), {fileKey}, "Component_", owner);
  components_.Add(owner, line, std::string(texts_.Text(it->directory)), fileKey, "file",
                  std::string(texts_.Text(it->targetName)));
  // The entry now points at the new component, so ComponentOf and later calls see the move.
  it->component = texts_.Add(owner);
  return owner;
}

void FileRows::WriteMedia() {
  // With no files, a single Media row for disk 1 with last sequence 0 is still written.
  if (lastSequenceByDisk_.empty()) lastSequenceByDisk_[1] = 0;
  for (const auto& [disk, last] : lastSequenceByDisk_) {
    // The files lie uncompressed beside the database.
    tables_.Insert(MediaRecord{.diskId = static_cast<int32_t>(disk),
                               .lastSequence = last,
                               .diskPrompt = "",
                               .cabinet = "",
                               .volumeLabel = "",
                               .source = ""});
  }
}

}  // namespace ziv::msidbwrap
