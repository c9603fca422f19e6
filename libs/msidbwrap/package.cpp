#include "libs/msidbwrap/package.h"

#include <libmsi.h>

#include <filesystem>
#include <limits>

#include "libs/msidbwrap/database_time.h"
#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/path_text.h"
#include "libs/msidbwrap/standard_rows.h"
#include "libs/msidbwrap/table_schema.h"
#include "libs/msidbwrap/wrap_error.h"
#include "platform/guid.h"

namespace ziv::msidbwrap {
namespace {

constexpr uint32_t kFileAttributeBits = 1 | 2 | 4 | 512 | 1024 | 4096 | 8192 | 16384;
constexpr uint32_t kMaxShort = 32767;

// The tables every database has, also when no call fills them.
constexpr const char* kInitialTables[] = {"Property", "Directory", "Feature", "Component",
                                          "FeatureComponents", "File", "Media", "Error",
                                          "ActionText"};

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
    const std::string part = text.substr(start, dot == std::string::npos ? dot : dot - start);
    if (!IsDecimal(part) || part.size() > 5 || std::stoul(part) > 65535) return false;
    ++parts;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts <= 4;
}

bool SameText(const std::string& a, const std::string& b) { return UpperCaseAscii(a) == UpperCaseAscii(b); }

[[noreturn]] void InvalidArgument(const std::string& message) {
  throw WrapError(MSIDBWRAP_E_INVALID_ARGUMENT, message);
}

// The ANSI code page Windows uses for a language; Western European for any other.
int CodepageForLanguage(int language) {
  switch (language) {
    case 1028: return 950;
    case 2052: return 936;
    case 1041: return 932;
    case 1042: return 949;
    case 1054: return 874;
    case 1025: return 1256;
    case 1037: return 1255;
    case 1032: return 1253;
    case 1055: return 1254;
    case 1049: return 1251;
    case 1066: return 1258;
    case 1061: case 1062: case 1063: return 1257;
    case 1029: case 1038: case 1045: case 1048: case 1050: case 1051: case 1060: return 1250;
    default: return 1252;
  }
}

}  // namespace

int CodepageForLanguageText(const std::string& language) {
  return IsDecimal(language) && language.size() < 6 ? CodepageForLanguage(std::stoi(language)) : 1252;
}

Package::Package(MsiDatabase db, ProductInfo product, bool createdOverExisting,
                 std::optional<Filetime> fixedTime)
    : db_(std::move(db)),
      product_(std::move(product)),
      createdOverExisting_(createdOverExisting),
      fixedTime_(fixedTime) {}

Filetime Package::Now() const { return fixedTime_ ? *fixedTime_ : FiletimeNow(); }

std::unique_ptr<Package> Package::Create(const std::string& path, const ProductInfo& product) {
  if (path.empty()) InvalidArgument("empty database path");
  if (!IsDecimal(product.language)) InvalidArgument("language is not a decimal number: " + product.language);
  std::error_code ec;
  const bool existed = std::filesystem::exists(path, ec);
  const std::optional<Filetime> fixedTime = SourceDateEpoch();
  // The first commit writes beside the path and renames over it only when the whole file
  // is written, so a refused creation leaves the path as it was: no empty database.
  std::unique_ptr<Package> package(
      new Package(MsiDatabase::Create(path), product, existed, fixedTime));
  package->db_.SetCodepage(CodepageForLanguageText(product.language));
  package->WriteStandardContent();
  try {
    package->db_.Commit();
  } catch (const WrapError& e) {
    throw WrapError(MSIDBWRAP_E_OPEN_FAILED, e.what());
  }
  return package;
}

void Package::WriteStandardContent() {
  for (const char* table : kInitialTables) {
    db_.EnsureTable(Schema(table));
    tables_.insert(table);
  }
  keys_["Directory"].Claim("TARGETDIR");
  Insert("Directory", {std::string("TARGETDIR"), Cell(), std::string("SourceDir")});
  directoryTargetPath_["TARGETDIR"] = "";

  const std::pair<const char*, const std::string*> properties[] = {
      {"Manufacturer", &product_.manufacturer}, {"ProductName", &product_.productName},
      {"ProductCode", &product_.productCode},   {"ProductVersion", &product_.productVersion},
      {"ProductLanguage", &product_.language},  {"UpgradeCode", &product_.upgradeCode}};
  for (const auto& [name, value] : properties) {
    keys_["Property"].Claim(name);
    if (!value->empty()) Insert("Property", {std::string(name), *value});
  }

  for (const SequenceTable& sequence : StandardSequences()) {
    for (const SequenceRow& row : sequence.rows) {
      Insert(sequence.table, {std::string(row.action),
                              row.condition ? Cell(std::string(row.condition)) : Cell(),
                              row.sequence});
    }
  }
  for (const ErrorRow& row : StandardErrors()) {
    Insert("Error", {row.number, std::string(row.message)});
  }
  for (const ActionTextRow& row : StandardActionTexts()) {
    Insert("ActionText", {std::string(row.action), std::string(row.description),
                          row.templateText ? Cell(std::string(row.templateText)) : Cell()});
  }

  // Defaults that the caller usually replaces; a database is complete without them too.
  db_.SetSummaryInt(LIBMSI_PROPERTY_CODEPAGE, db_.Codepage());
  db_.SetSummaryText(LIBMSI_PROPERTY_TITLE, "Installation Database");
  db_.SetSummaryText(LIBMSI_PROPERTY_SUBJECT, product_.productName);
  db_.SetSummaryText(LIBMSI_PROPERTY_AUTHOR, product_.manufacturer);
  db_.SetSummaryText(LIBMSI_PROPERTY_TEMPLATE, "Intel;" + product_.language);
  db_.SetSummaryText(LIBMSI_PROPERTY_UUID, NewGuid());
  db_.SetSummaryInt(LIBMSI_PROPERTY_VERSION, 200);
  db_.SetSummaryInt(LIBMSI_PROPERTY_SOURCE, 0);
  db_.SetSummaryFiletime(LIBMSI_PROPERTY_CREATED_TM, Now());
  db_.SetSummaryFiletime(LIBMSI_PROPERTY_LASTSAVED_TM, Now());
}

void Package::Insert(const std::string& table, const Row& row) {
  const TableSchema& schema = Schema(table);
  if (tables_.insert(table).second) db_.EnsureTable(schema);
  db_.Insert(schema, row);
}

std::string Package::NewKey(const std::string& table, const std::string& base,
                            std::size_t maxLength) {
  return keys_[table].Unique(base, maxLength);
}

void Package::SetSummaryText(int property, const std::string& text) {
  db_.SetSummaryText(property, text);
}

void Package::SetSummaryInt(int property, int32_t value) { db_.SetSummaryInt(property, value); }

std::optional<std::string> Package::FindFeature(const std::string& name) const {
  auto it = featureByName_.find(name);
  if (it == featureByName_.end()) return std::nullopt;
  return it->second;
}

std::string Package::CreateFeature(const std::string& name, const std::string& title,
                                   int32_t level) {
  if (name.empty()) InvalidArgument("empty feature name");
  if (level < 0 || level > static_cast<int32_t>(kMaxShort)) {
    InvalidArgument("feature level out of range: " + std::to_string(level));
  }
  if (featureByName_.count(name) != 0) {
    throw WrapError(MSIDBWRAP_E_KEY_COLLISION, "feature exists: " + name);
  }
  const std::string key = NewKey("Feature", name, 38);
  // Features are hidden: the setup chooses what installs through the component conditions.
  Insert("Feature", {key, Cell(), TextOrNull(title), Cell(), int32_t{0}, level, Cell(),
                     int32_t{0}});
  featureByName_[name] = key;
  featureKeys_.insert(key);
  return key;
}

std::string Package::FeatureKey(const std::string& nameOrKey) const {
  auto it = featureByName_.find(nameOrKey);
  if (it != featureByName_.end()) return it->second;
  if (featureKeys_.count(nameOrKey) != 0) return nameOrKey;
  throw WrapError(MSIDBWRAP_E_NOT_FOUND, "unknown feature: " + nameOrKey);
}

LineContext Package::Context(const std::string& feature, const std::string& condition,
                             uint32_t attributes) const {
  if (feature.empty()) InvalidArgument("action without a feature");
  if (attributes > kMaxShort) {
    InvalidArgument("component attributes out of range: " + std::to_string(attributes));
  }
  return LineContext{FeatureKey(feature), condition, attributes};
}

std::string Package::TargetFolder(const std::string& folder, const std::string& sourceFolder,
                                  bool withSource) {
  // Once resolved, a folder text always leads to the same directory row; the many files of
  // one folder need not split and compare its path again.
  std::string memoKey;
  memoKey.reserve(folder.size() + sourceFolder.size() + 2);
  memoKey += withSource ? 's' : 't';
  memoKey += folder;
  memoKey += '\x1f';
  if (withSource) memoKey += sourceFolder;
  if (auto it = resolvedFolders_.find(memoKey); it != resolvedFolders_.end()) return it->second;
  std::string directory = ResolveTargetFolder(folder, sourceFolder, withSource);
  resolvedFolders_.emplace(std::move(memoKey), directory);
  return directory;
}

std::string Package::ResolveTargetFolder(const std::string& folder,
                                         const std::string& sourceFolder, bool withSource) {
  const std::vector<std::string> target = PathSegments(folder);
  if (target.empty()) InvalidArgument("empty folder");
  const std::string rootId = std::string("root\x1f") + UpperCaseAscii(target[0]);
  std::string current;
  if (auto it = directoryByPath_.find(rootId); it != directoryByPath_.end()) {
    current = it->second;
  } else {
    // The root folder text (usually a placeholder the setup fills in) is the value of a
    // property named after the directory, which the installer takes as the folder's path.
    std::string base;
    for (char c : target[0]) {
      if (c != '$') base += c;
    }
    current = NewKey("Directory", "DIR_" + UpperCaseAscii(base));
    keys_["Property"].Claim(current);
    std::string rootText = target[0];
    if (rootText.back() == ':') rootText += '\\';
    Insert("Directory", {current, std::string("TARGETDIR"), std::string(".")});
    Insert("Property", {current, rootText});
    directoryByPath_[rootId] = current;
    directoryTargetPath_[current] = target[0];
  }
  const std::vector<std::string> rest(target.begin() + 1, target.end());
  if (!withSource) {
    for (const std::string& part : rest) current = ChildDirectory(current, 'p', part);
    return current;
  }
  // Folders that end both paths alike are one directory row; the other source folders hang
  // below the root without a target folder of their own, the other target folders without a
  // source folder of their own.
  const std::vector<std::string> source = PathSegments(sourceFolder);
  std::size_t paired = 0;
  while (paired < rest.size() && paired < source.size() &&
         SameText(rest[rest.size() - 1 - paired], source[source.size() - 1 - paired])) {
    ++paired;
  }
  for (std::size_t i = 0; i + paired < source.size(); ++i) {
    current = ChildDirectory(current, 's', source[i]);
  }
  for (std::size_t i = 0; i < rest.size(); ++i) {
    current = ChildDirectory(current, i + paired < rest.size() ? 't' : 'p', rest[i]);
  }
  return current;
}

std::string Package::ChildDirectory(const std::string& parent, char kind,
                                    const std::string& name) {
  if (!IsValidLongName(name)) InvalidArgument("folder name not allowed: " + name);
  const std::string id = parent + '\x1f' + kind + UpperCaseAscii(name);
  if (auto it = directoryByPath_.find(id); it != directoryByPath_.end()) return it->second;
  std::string defaultDir;
  switch (kind) {
    case 's':
      defaultDir = ".:" + shortNames_.NameField(parent + ":source", name);
      break;
    case 't':
      defaultDir = shortNames_.NameField(NameSpace(parent), name) + ":.";
      break;
    default:
      defaultDir = shortNames_.NameField(NameSpace(parent), name);
      break;
  }
  const std::string key = NewKey("Directory", "DIR_" + UpperCaseAscii(name));
  Insert("Directory", {key, parent, defaultDir});
  directoryByPath_[id] = key;
  directoryTargetPath_[key] = kind == 's' ? directoryTargetPath_[parent]
                                          : directoryTargetPath_[parent] + "\\" + name;
  return key;
}

std::string Package::NameSpace(const std::string& directory) {
  return "T:" + UpperCaseAscii(directoryTargetPath_[directory]);
}

std::string Package::InsertComponent(const std::string& key, const LineContext& line,
                                     const std::string& directory, const std::string& keyPath,
                                     const std::string& kind, const std::string& keyPathName) {
  // The component key is unique in the database and follows from the same calls in the same
  // order, so the code is unique here and stays the same when the project is built again.
  const std::string guid =
      DerivedGuid({UpperCaseAscii(product_.productCode), key, kind,
                   UpperCaseAscii(directoryTargetPath_[directory]), UpperCaseAscii(keyPathName)});
  Insert("Component", {key, guid, directory, static_cast<int32_t>(line.attributes),
                       TextOrNull(line.condition), TextOrNull(keyPath)});
  components_[key] = ComponentInfo{line.feature, line.condition, directory, keyPath,
                                   line.attributes};
  LinkFeature(line.feature, key);
  return key;
}

std::string Package::LineComponent(const LineContext& line, const std::string& directory) {
  const std::string id = "misc\x1f" + line.feature + '\x1f' + line.condition + '\x1f' +
                         std::to_string(line.attributes) + '\x1f' + directory;
  if (auto it = componentByIdentity_.find(id); it != componentByIdentity_.end()) {
    return it->second;
  }
  const std::string key = NewKey("Component", "C_" + line.feature);
  InsertComponent(key, line, directory, "", "misc", "");
  componentByIdentity_[id] = key;
  return key;
}

void Package::LinkFeature(const std::string& feature, const std::string& component) {
  if (featureComponents_.emplace(feature, component).second) {
    Insert("FeatureComponents", {feature, component});
  }
}

void Package::CheckFileRequest(const FileRequest& file) {
  if (file.diskId < 1 || file.diskId > kMaxShort) {
    InvalidArgument("disk number out of range: " + std::to_string(file.diskId));
  }
  if (file.sourcePath.empty()) InvalidArgument("empty source path");
  const std::string name =
      file.targetName.empty() ? SplitFolderAndName(file.sourcePath).second : file.targetName;
  if (!IsValidLongName(name)) InvalidArgument("file name not allowed: " + name);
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

std::string Package::AddFile(const LineContext& line, const FileRequest& file,
                             FilePlacement placement, const std::string& component) {
  CheckFileRequest(file);
  const auto [sourceFolder, sourceName] = SplitFolderAndName(file.sourcePath);
  const std::string name = file.targetName.empty() ? sourceName : file.targetName;
  const std::string directory = file.destinationFolder.empty()
                                    ? std::string("TARGETDIR")
                                    : TargetFolder(file.destinationFolder, sourceFolder, true);
  const std::string fileKey = NewKey("File", "f_" + name);

  std::string owner = component;
  std::string sharedId;
  bool newComponent = false;
  if (placement == FilePlacement::kShared) {
    // Files of one action and folder share a component; its first file is the key path.
    sharedId = "files\x1f" + line.feature + '\x1f' + line.condition + '\x1f' +
               std::to_string(line.attributes) + '\x1f' + directory;
    if (auto it = componentByIdentity_.find(sharedId); it != componentByIdentity_.end()) {
      owner = it->second;
    }
  }
  if (owner.empty()) {
    owner = NewKey("Component", "C_" + line.feature);
    newComponent = true;
  }
  // libmsi compares a new row with every row of its table, unless one of the row's key texts
  // is new to the database. So each table's rows go in while their key texts are still new:
  // FeatureComponents (new component), File (new file key); only Component pays the check.
  if (newComponent) LinkFeature(line.feature, owner);
  const int32_t sequence = ++sequence_;
  Insert("File", {fileKey, owner, shortNames_.NameField(NameSpace(directory), name),
                  static_cast<int32_t>(file.size), TextOrNull(file.version), TextOrNull(file.language),
                  static_cast<int32_t>(file.attributes & kFileAttributeBits), sequence});
  if ((file.attributes & MSIDBWRAP_FILE_SELF_REGISTER) != 0) {
    Insert("SelfReg", {fileKey, Cell()});
  }
  if (newComponent) {
    InsertComponent(owner, line, directory, fileKey,
                    placement == FilePlacement::kShared ? "files" : "file", name);
    if (!sharedId.empty()) componentByIdentity_[sharedId] = owner;
  }
  files_[fileKey] = FileEntry{owner, directory, name};
  lastSequenceByDisk_[file.diskId] = sequence;
  return fileKey;
}

std::string Package::KeyPathComponent(const std::string& fileKey) {
  auto it = files_.find(fileKey);
  if (it == files_.end()) {
    throw WrapError(MSIDBWRAP_E_NOT_FOUND, "unknown file reference: " + fileKey);
  }
  const ComponentInfo current = components_.at(it->second.component);
  if (current.keyPath == fileKey) return it->second.component;
  // Advertised entries start their component's key path, so the file gets a component of
  // its own; the shared component keeps its first file as key path.
  const LineContext line{current.feature, current.condition, current.attributes};
  const std::string owner = NewKey("Component", "C_" + current.feature);
  db_.Execute("UPDATE `File` SET `Component_` = ? WHERE `File` = ?", {owner, fileKey});
  InsertComponent(owner, line, it->second.directory, fileKey, "file", it->second.targetName);
  it->second.component = owner;
  return owner;
}

std::string Package::InstallFile(const LineContext& line, const FileRequest& file) {
  if (file.destinationFolder.empty()) InvalidArgument("empty destination folder");
  return AddFile(line, file, FilePlacement::kShared);
}

void Package::Close() {
  if (lastSequenceByDisk_.empty()) lastSequenceByDisk_[1] = 0;
  for (const auto& [disk, last] : lastSequenceByDisk_) {
    Insert("Media", {static_cast<int32_t>(disk), last, Cell(), Cell(), Cell(), Cell()});
  }
  db_.SetSummaryFiletime(LIBMSI_PROPERTY_LASTSAVED_TM, Now());
  db_.Commit();
}

}  // namespace ziv::msidbwrap
