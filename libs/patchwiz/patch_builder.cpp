/*
 * Builds a patch package from a patch creation properties database. ReadDefinition turns that
 * database's tables into a PatchDefinition. Build then reads the upgraded and target images, picks
 * the files that differ, packs them into one cabinet and writes two transforms per target. It next
 * creates the patch database with libmsi, reads it back as a compound file, appends the transform
 * storages and moves the result to the patch path. CreatePatchPackage wraps Build, owns the
 * per-process work folder and turns every exception into a single "ERROR: " log line.
 */
#include "libs/patchwiz/patch_builder.h"

#include <libmsi.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "libs/patchwiz/cabinet_pack.h"
#include "libs/compound/compound_storage.h"
#include "libs/patchwiz/database_image.h"
#include "libs/patchwiz/source_files.h"
#include "libs/patchwiz/table_diff.h"
#include "libs/patchwiz/transform_writer.h"

namespace ziv::patchwiz {

using namespace ziv::compound;
namespace {

namespace fs = std::filesystem;

// Stream name of the cabinet inside the patch, with the family name appended: family "Fam" gives
// "PCW_CAB_Fam".
constexpr const char* kCabinetPrefix = "PCW_CAB_";
// Used as the new Media row's Source when the family row leaves MediaSrcPropName empty.
constexpr const char* kDefaultMediaSourceProperty = "PATCHMediaSrcProp";
// Property ids of the summary that TransformSummary gives each transform.
constexpr int kPidCodepage = 1, kPidTitle = 2, kPidTemplate = 7, kPidLastAuthor = 8,
              kPidRevision = 9, kPidPageCount = 14, kPidCharCount = 16;

// A failure the log reports after "ERROR: ".
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Appends to the log file. With an empty path no file is opened, so Line writes nothing.
class Log {
 public:
  explicit Log(const std::string& path) {
    if (!path.empty()) out_.open(path, std::ios::app);
  }
  void Line(const std::string& text) {
    // Each line ends in CR LF and is flushed at once, so the log keeps every line written before a
    // failure.
    if (out_) out_ << text << "\r\n" << std::flush;
  }

 private:
  std::ofstream out_;
};

// One TargetImages row that names the upgraded image being patched.
struct TargetImage {
  std::string name;
  std::string msiPath;
  int order = 0;
  // Parsed by ParseFlags; TransformSummary puts its low 16 bits in the high word of the
  // transform's character count.
  uint32_t validateFlags = 0;
  // When set, a target file absent from disk counts as changed instead of failing the build.
  bool ignoreMissingFiles = false;
};

struct PatchDefinition {
  std::map<std::string, std::string> properties;
  std::string family;
  std::string mediaSourceProperty;
  int32_t mediaDiskId = 0;        // 0: after the images' disks
  int32_t fileSequenceStart = 0;  // 0: after the images' sequences
  std::string upgradedName;
  std::string upgradedPath;
  std::vector<TargetImage> targets;
  std::vector<Row> metadata;  // Company, Property, Value
};

// Columns are found by name, so a table with another column order still reads. A missing column
// gives an empty string here, and 0 in Number, which also turns a null cell into 0.
std::string Text(const Row& row, const Table& table, const char* column) {
  const int i = table.ColumnIndex(column);
  return i < 0 ? std::string() : row[i].bytes;
}
int32_t Number(const Row& row, const Table& table, const char* column) {
  const int i = table.ColumnIndex(column);
  return i < 0 || row[i].IsNull() ? 0 : row[i].number;
}

// Base 0 lets stoul take a 0x prefix as hex and a leading 0 as octal, so "0x922" gives 2338 and
// "017" gives 15. Text that does not start with a number, or is out of range, gives 0.
uint32_t ParseFlags(const std::string& text) {
  try {
    return static_cast<uint32_t>(std::stoul(text, nullptr, 0));
  } catch (const std::exception&) {
    return 0;
  }
}

PatchDefinition ReadDefinition(const std::string& pcpPath) {
  DatabaseImage pcp;
  try {
    pcp = ReadDatabaseImage(pcpPath);
  } catch (const std::exception& e) {
    throw Failure(std::string("the patch creation properties file cannot be read: ") + e.what());
  }
  PatchDefinition d;
  if (const Table* t = pcp.Find("Properties")) {
    // Rows are keyed by Name, so a later row with the same Name replaces an earlier one.
    for (const Row& row : t->rows) d.properties[Text(row, *t, "Name")] = Text(row, *t, "Value");
  }
  const Table* upgraded = pcp.Find("UpgradedImages");
  // Both zero rows and several rows fail, since the patch is built against a single upgraded
  // image.
  if (!upgraded || upgraded->rows.size() != 1) {
    throw Failure("the patch creation properties file must name exactly one upgraded image");
  }
  d.upgradedName = Text(upgraded->rows[0], *upgraded, "Upgraded");
  d.upgradedPath = Text(upgraded->rows[0], *upgraded, "MsiPath");
  d.family = Text(upgraded->rows[0], *upgraded, "Family");
  const Table* families = pcp.Find("ImageFamilies");
  const Row* family = nullptr;
  if (families) {
    for (const Row& row : families->rows) {
      // There is no break, so when several rows share the family the last of them is used.
      if (Text(row, *families, "Family") == d.family) family = &row;
    }
  }
  if (!family) throw Failure("the image family " + d.family + " is not in the ImageFamilies table");
  // The length is checked only after the lookup, so an unknown family reports the lookup failure
  // first.
  if (d.family.empty() || d.family.size() > 8)
    throw Failure("the image family name \"" + d.family + "\" is not 1 to 8 characters");
  d.mediaSourceProperty = Text(*family, *families, "MediaSrcPropName");
  if (d.mediaSourceProperty.empty()) d.mediaSourceProperty = kDefaultMediaSourceProperty;
  d.mediaDiskId = Number(*family, *families, "MediaDiskId");
  d.fileSequenceStart = Number(*family, *families, "FileSequenceStart");
  if (const Table* t = pcp.Find("TargetImages")) {
    for (const Row& row : t->rows) {
      // Only targets of this upgraded image are kept; the others are skipped.
      if (Text(row, *t, "Upgraded") != d.upgradedName) continue;
      d.targets.push_back({Text(row, *t, "Target"), Text(row, *t, "MsiPath"),
                           Number(row, *t, "Order"),
                           ParseFlags(Text(row, *t, "ProductValidateFlags")),
                           Number(row, *t, "IgnoreMissingSrcFiles") != 0});
    }
  }
  if (d.targets.empty()) throw Failure("the patch creation properties file names no target image");
  // stable_sort keeps table order among targets with equal Order. This order is the order in which
  // transforms and product codes are written into the patch.
  std::stable_sort(d.targets.begin(), d.targets.end(),
                   [](const TargetImage& a, const TargetImage& b) { return a.order < b.order; });
  // The rows are copied unchanged; WritePatchDatabase and Metadata read them by position as
  // Company, Property, Value.
  if (const Table* t = pcp.Find("MsiPatchMetadata")) d.metadata = t->rows;
  return d;
}

// Adds the image's role and path to the reason, so the log line shows which database failed.
DatabaseImage ReadImage(const std::string& path, const std::string& role) {
  try {
    return ReadDatabaseImage(path);
  } catch (const std::exception& e) {
    throw Failure("the " + role + " database " + path + " cannot be opened: " + e.what());
  }
}

// Turns the errors of SourceFilePaths, such as a looping Directory table or a compressed image,
// into Failure.
std::map<std::string, std::string> FilePaths(const DatabaseImage& image) {
  try {
    return SourceFilePaths(image);
  } catch (const std::exception& e) {
    throw Failure(e.what());
  }
}

// present is false when the file cannot be opened. The result is then empty, just as for an empty
// file, which is why the flag is needed.
std::string ReadWhole(const std::string& path, bool* present) {
  std::ifstream in(path, std::ios::binary);
  *present = static_cast<bool>(in);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Highest sequence in use, taken over Media LastSequence and every File Sequence; 0 when neither
// table exists. New patch files are numbered above it.
int32_t HighestSequence(const DatabaseImage& image) {
  int32_t highest = 0;
  if (const Table* media = image.Find("Media")) {
    for (const Row& row : media->rows)
      highest = std::max(highest, Number(row, *media, "LastSequence"));
  }
  if (const Table* files = image.Find("File")) {
    for (const Row& row : files->rows) highest = std::max(highest, Number(row, *files, "Sequence"));
  }
  return highest;
}

// Highest Media DiskId, or 0 when there is no Media table.
int32_t HighestDisk(const DatabaseImage& image) {
  int32_t highest = 0;
  if (const Table* media = image.Find("Media")) {
    for (const Row& row : media->rows) highest = std::max(highest, Number(row, *media, "DiskId"));
  }
  return highest;
}

// A loaded target and its definition. Build fills files with each changed file's family sequence
// and whether the target lacks the file.
struct Target {
  TargetImage definition;
  DatabaseImage image;
  std::map<std::string, PatchedFile> files;
};

// The files of the upgraded image that a target lacks or holds in another form.
std::vector<std::string> ChangedFiles(const Target& target, const DatabaseImage& upgraded,
                                      const std::map<std::string, std::string>& upgradedPaths) {
  // An upgraded image without a File table yields no changed file.
  const Table* newFiles = upgraded.Find("File");
  if (!newFiles) return {};
  const Table* oldFiles = target.image.Find("File");
  std::map<std::string, const Row*> oldRows;
  if (oldFiles) {
    // Rows are keyed by column 0, the File key, to match them to the upgraded rows.
    for (const Row& row : oldFiles->rows) oldRows[row[0].bytes] = &row;
  }
  // Paths are resolved only when the target has a File table; otherwise every upgraded file counts
  // as new, and targetPaths is never read.
  const std::map<std::string, std::string> targetPaths =
      oldFiles ? FilePaths(target.image) : std::map<std::string, std::string>{};
  const int sequence = newFiles->ColumnIndex("Sequence");
  std::vector<std::pair<int32_t, std::string>> changed;
  for (const Row& row : newFiles->rows) {
    const std::string& key = row[0].bytes;
    bool present = false;
    const std::string newBytes = ReadWhole(upgradedPaths.at(key), &present);
    if (!present) {
      throw Failure("the file " + key + " is missing from the upgraded image (" +
                    upgradedPaths.at(key) + ")");
    }
    auto old = oldRows.find(key);
    // A key the target lacks is always changed.
    bool differs = old == oldRows.end();
    if (!differs) {
      for (std::size_t i = 0; i < row.size(); ++i) {
        // Every column except Sequence is compared, so a file that was only renumbered and still
        // has the same bytes is not a change. Cells compare by kind, number and bytes.
        if (static_cast<int>(i) != sequence && !(row[i] == (*old->second)[i])) differs = true;
      }
      bool oldPresent = false;
      const std::string oldBytes = ReadWhole(targetPaths.at(key), &oldPresent);
      if (!oldPresent && !target.definition.ignoreMissingFiles) {
        throw Failure("the file " + key + " is missing from the image of " +
                      target.definition.name + " (" + targetPaths.at(key) + ")");
      }
      // A missing target file that is allowed by ignoreMissingFiles still counts as changed, so
      // the patch carries the file whole.
      if (!oldPresent || oldBytes != newBytes) differs = true;
    }
    // Without a Sequence column every file gets order 0, and the sort below falls back to the key.
    if (differs) changed.emplace_back(sequence >= 0 ? row[sequence].number : 0, key);
  }
  // Sorts by upgraded sequence, then by key: (5,"b"), (5,"a"), (2,"c") gives c, a, b.
  std::sort(changed.begin(), changed.end());
  std::vector<std::string> keys;
  for (auto& [order, key] : changed) keys.push_back(key);
  return keys;
}

std::map<uint32_t, SummaryValue> TransformSummary(const DatabaseImage& from,
                                                  const DatabaseImage& to, uint32_t validation) {
  // Joins the from-image's code and version, then the to-image's code and version, then the
  // upgrade code. For example, from {A} 1.0 to {A} 2.0 with upgrade code {U} gives
  // "{A}1.0;{A}2.0;{U}".
  const std::string description = from.Property("ProductCode") + from.Property("ProductVersion") +
                                  ";" + to.Property("ProductCode") + to.Property("ProductVersion") +
                                  ";" + to.Property("UpgradeCode");
  // A codepage of 0 is written as 1252. Validation 0x922 gives a character count of 0x09220000.
  return {
      {kPidCodepage, ShortValue{static_cast<int16_t>(from.codepage == 0 ? 1252 : from.codepage)}},
      {kPidTitle, std::string("Transform")},
      {kPidTemplate, from.summaryTemplate},
      {kPidLastAuthor, to.summaryTemplate},
      {kPidRevision, description},
      {kPidPageCount, int32_t{200}},
      // Validation in the high word, the error conditions to suppress (none) in the low.
      {kPidCharCount, static_cast<int32_t>((validation & 0xFFFF) << 16)}};
}

// PatchPackage schema used when a target lacks the table: PatchId is a string key of width 38, the
// length of a braced GUID, and Media_ is an integer of width 2.
Table PatchPackageSchema() {
  return {"PatchPackage",
          {{"PatchId", kTypeValid | kTypeString | kTypeKey | 38}, {"Media_", kTypeValid | 2}},
          {}};
}

// The rows the patch itself brings to a target: its media and its package entry.
StorageNode PatchOwnTransform(const Target& target, const DatabaseImage& upgraded,
                              const PatchDefinition& d, int32_t diskId, int32_t lastSequence,
                              const std::string& patchCode) {
  TransformWriter transform(target.image.codepage);
  const Table* media = target.image.Find("Media");
  if (!media) throw Failure("the target " + target.definition.name + " has no Media table");
  // The row is sized to the target's own Media columns. Cells not set stay null, and set skips any
  // column the target lacks.
  Row row(media->columns.size());
  auto set = [&](const char* column, Value value) {
    const int i = media->ColumnIndex(column);
    if (i >= 0) row[i] = std::move(value);
  };
  set("DiskId", Value::Integer(diskId));
  set("LastSequence", Value::Integer(lastSequence));
  set("Cabinet", Value::Text(std::string("#") + kCabinetPrefix + d.family));
  set("Source", Value::Text(d.mediaSourceProperty));
  transform.InsertRow(*media, row);
  const Table* existing = target.image.Find("PatchPackage");
  // When the target has its own PatchPackage table its schema is reused; otherwise the transform
  // also adds the table before inserting into it.
  const Table schema = existing ? *existing : PatchPackageSchema();
  if (!existing) transform.AddTable(schema);
  transform.InsertRow(schema, {Value::Text(patchCode), Value::Integer(diskId)});
  // This transform's summary runs from the upgraded image to itself, with validation 0.
  return transform.Build(TransformSummary(upgraded, upgraded, 0));
}

// Drops one GObject reference at scope exit, including when a Failure is thrown; a null pointer is
// skipped.
struct Unref {
  gpointer object;
  ~Unref() {
    if (object) g_object_unref(object);
  }
};

// On failure it frees the GError and throws its message, or "unknown reason" when no error was
// set.
void Check(gboolean ok, GError* error, const std::string& what) {
  if (ok) return;
  std::string reason = error ? error->message : "unknown reason";
  if (error) g_error_free(error);
  throw Failure(what + ": " + reason);
}

// The guard is created only after Check succeeds, so a null query is never unreferenced. The
// parameter record stays with the caller.
void Execute(LibmsiDatabase* db, const std::string& sql, LibmsiRecord* parameters = nullptr) {
  GError* error = nullptr;
  LibmsiQuery* query = libmsi_query_new(db, sql.c_str(), &error);
  Check(query != nullptr, error, "the patch database refused " + sql);
  Unref guard{query};
  Check(libmsi_query_execute(query, parameters, &error), error,
        "the patch database refused " + sql);
}

struct PatchSummary {
  std::string title, subject, author, comments, targets, transforms, patchCode;
};

// The patch's own database: its metadata, its sequence entry, the cabinet and the summary.
void WritePatchDatabase(const std::string& path, const PatchDefinition& d,
                        const std::string& cabinetPath, const std::string& sequenceVersion,
                        const PatchSummary& summary) {
  GError* error = nullptr;
  LibmsiDatabase* db = libmsi_database_new(path.c_str(), LIBMSI_DB_FLAGS_CREATE, nullptr, &error);
  Check(db != nullptr, error, "the patch database cannot be created");
  // Declared before infoGuard, so the summary info is released before the database.
  Unref guard{db};
  Execute(db,
          "CREATE TABLE `MsiPatchMetadata` (`Company` CHAR(72), `Property` CHAR(72) NOT NULL, "
          "`Value` CHAR(0) NOT NULL PRIMARY KEY `Company`, `Property`)");
  for (const Row& row : d.metadata) {
    if (row.size() < 3 || row[2].bytes.empty()) continue;  // the installer wants a value
    LibmsiRecord* record = libmsi_record_new(3);
    Unref recordGuard{record};
    // An empty Company is left unset, so that cell stays null.
    if (!row[0].bytes.empty()) libmsi_record_set_string(record, 1, row[0].bytes.c_str());
    libmsi_record_set_string(record, 2, row[1].bytes.c_str());
    libmsi_record_set_string(record, 3, row[2].bytes.c_str());
    Execute(db, "INSERT INTO `MsiPatchMetadata` (`Company`, `Property`, `Value`) VALUES (?, ?, ?)",
            record);
  }
  Execute(
      db,
      "CREATE TABLE `MsiPatchSequence` (`PatchFamily` CHAR(72) NOT NULL, `ProductCode` CHAR(38), "
      "`Sequence` CHAR(72) NOT NULL, `Attributes` LONG PRIMARY KEY `PatchFamily`, `ProductCode`)");
  {
    LibmsiRecord* record = libmsi_record_new(3);
    Unref recordGuard{record};
    libmsi_record_set_string(record, 1, d.family.c_str());
    // ProductCode is not inserted and stays null. The Sequence value is the upgraded
    // ProductVersion that Build passes in.
    libmsi_record_set_string(record, 2, sequenceVersion.c_str());
    libmsi_record_set_int(record, 3, 0);
    Execute(
        db,
        "INSERT INTO `MsiPatchSequence` (`PatchFamily`, `Sequence`, `Attributes`) VALUES (?, ?, ?)",
        record);
  }
  {
    LibmsiRecord* record = libmsi_record_new(2);
    Unref recordGuard{record};
    const std::string name = kCabinetPrefix + d.family;
    libmsi_record_set_string(record, 1, name.c_str());
    // The cabinet file is loaded into field 2 as a stream; if it cannot be read the build fails
    // before the insert.
    if (!libmsi_record_load_stream(record, 2, cabinetPath.c_str())) {
      throw Failure("the cabinet " + cabinetPath + " cannot be read");
    }
    Execute(db, "INSERT INTO `_Streams` (`Name`, `Data`) VALUES (?, ?)", record);
  }
  LibmsiSummaryInfo* info = libmsi_summary_info_new(db, 20, &error);
  Check(info != nullptr, error, "the patch's summary information cannot be written");
  Unref infoGuard{info};
  auto setText = [&](LibmsiProperty property, const std::string& value) {
    GError* e = nullptr;
    Check(libmsi_summary_info_set_string(info, property, value.c_str(), &e), e,
          "the patch's summary information cannot be written");
  };
  setText(LIBMSI_PROPERTY_TITLE, summary.title);
  setText(LIBMSI_PROPERTY_SUBJECT, summary.subject);
  setText(LIBMSI_PROPERTY_AUTHOR, summary.author);
  setText(LIBMSI_PROPERTY_KEYWORDS, "Installer,Patching,PCP,Database");
  setText(LIBMSI_PROPERTY_COMMENTS, summary.comments);
  setText(LIBMSI_PROPERTY_TEMPLATE, summary.targets);
  setText(LIBMSI_PROPERTY_LASTAUTHOR, summary.transforms);
  setText(LIBMSI_PROPERTY_UUID, summary.patchCode);
  setText(LIBMSI_PROPERTY_APPNAME, "Quillmark Patch Wizard");
  Check(libmsi_summary_info_set_int(info, LIBMSI_PROPERTY_SOURCE, 3, &error), error,
        "the patch's summary information cannot be written");
  Check(libmsi_summary_info_set_int(info, LIBMSI_PROPERTY_SECURITY, 4, &error), error,
        "the patch's summary information cannot be written");
  // The summary is persisted before the commit, so the commit writes it along with the tables.
  Check(libmsi_summary_info_persist(info, &error), error,
        "the patch's summary information cannot be written");
  Check(libmsi_database_commit(db, &error), error, "the patch database cannot be written");
}

// Returns the Value of the first row whose Property matches, whatever its Company; empty when no
// row matches.
std::string Metadata(const PatchDefinition& d, const std::string& property) {
  for (const Row& row : d.metadata) {
    if (row.size() >= 3 && row[1].bytes == property) return row[2].bytes;
  }
  return {};
}

void Build(const std::string& pcpPath, const std::string& patchPath, const std::string& work,
           Log& log) {
  log.Line("Reading patch creation properties " + pcpPath);
  const PatchDefinition d = ReadDefinition(pcpPath);
  auto property = [&](const std::string& name) {
    auto it = d.properties.find(name);
    return it == d.properties.end() ? std::string() : it->second;
  };
  // Only a log note: changed files are always packed whole, whatever this property says.
  if (property("IncludeWholeFilesOnly") != "1") {
    log.Line("Binary deltas are not produced: changed files are carried whole.");
  }
  const std::string patchCode = property("PatchGUID");
  // Requires 38 characters with braces at both ends, as in
  // "{12345678-1234-1234-1234-123456789ABC}". The characters inside are not checked.
  if (patchCode.size() != 38 || patchCode.front() != '{' || patchCode.back() != '}') {
    throw Failure("the property PatchGUID is not a braced GUID: \"" + patchCode + "\"");
  }

  log.Line("Reading upgraded image " + d.upgradedPath);
  const DatabaseImage upgraded = ReadImage(d.upgradedPath, "upgraded");
  const std::string upgradedCode = upgraded.Property("ProductCode");
  const auto upgradedPaths = FilePaths(upgraded);
  // With this set, targets whose ProductCode differs from the upgraded image are still accepted.
  const bool allowCodeMismatch = property("AllowProductCodeMismatches") == "1";

  std::vector<Target> targets;
  // With the upgraded image's highest sequence at 42 and FileSequenceStart 1000 this gives 999, so
  // the first packed file becomes 1000. FileSequenceStart 0 gives -1, so the images' own highest
  // sequence decides.
  int32_t sequenceStart = std::max(HighestSequence(upgraded), d.fileSequenceStart - 1);
  int32_t diskId = HighestDisk(upgraded);
  for (const TargetImage& definition : d.targets) {
    log.Line("Reading target image " + definition.name + " " + definition.msiPath);
    Target target{definition, ReadImage(definition.msiPath, "target"), {}};
    const std::string code = target.image.Property("ProductCode");
    // An empty ProductCode fails even when mismatches are allowed.
    if (code.empty()) throw Failure("the target " + definition.name + " has no ProductCode");
    if (code != upgradedCode && !allowCodeMismatch) {
      throw Failure("the target " + definition.name + " has product code " + code +
                    " and the upgraded image " + upgradedCode + ": no common product code");
    }
    // Raised over every target, so new sequence numbers and the disk id collide with no image.
    sequenceStart = std::max(sequenceStart, HighestSequence(target.image));
    diskId = std::max(diskId, HighestDisk(target.image));
    targets.push_back(std::move(target));
  }
  // With a highest disk of 3, MediaDiskId 10 gives 10, while 0 or 2 gives 4.
  if (d.mediaDiskId > diskId)
    diskId = d.mediaDiskId;
  else
    ++diskId;

  // One cabinet for the family: every file some target needs, in the upgraded order.
  std::map<std::string, int32_t> familySequence;
  std::vector<std::string> cabinetOrder;
  std::map<std::string, std::vector<std::string>> changedByTarget;
  for (Target& target : targets) {
    // Every target's list is computed first, because the single cabinet holds the union of all of
    // them.
    changedByTarget[target.definition.name] = ChangedFiles(target, upgraded, upgradedPaths);
  }
  if (const Table* files = upgraded.Find("File")) {
    const int sequence = files->ColumnIndex("Sequence");
    std::vector<std::pair<int32_t, std::string>> ordered;
    for (const Row& row : files->rows)
      ordered.emplace_back(sequence >= 0 ? row[sequence].number : 0, row[0].bytes);
    std::sort(ordered.begin(), ordered.end());
    // Walks the upgraded files in sequence order; a file is added once if any target needs it.
    for (const auto& [order, key] : ordered) {
      for (const auto& [name, keys] : changedByTarget) {
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
          // With sequenceStart 999 and three packed files, they get 1000, 1001 and 1002, and
          // lastSequence is 1002.
          familySequence[key] = sequenceStart + static_cast<int32_t>(cabinetOrder.size()) + 1;
          cabinetOrder.push_back(key);
          break;
        }
      }
    }
  }
  if (cabinetOrder.empty())
    throw Failure("the upgraded image has no file that differs from its targets");
  const int32_t lastSequence = sequenceStart + static_cast<int32_t>(cabinetOrder.size());

  const std::string cabinetPath = work + "/" + kCabinetPrefix + d.family + ".cab";
  std::vector<std::pair<std::string, std::string>> entries;
  for (const std::string& key : cabinetOrder) {
    // Each entry pairs the source path with the name it gets in the cabinet, which is the File
    // key.
    entries.emplace_back(upgradedPaths.at(key), key);
    log.Line("Packing file " + key + " " + upgradedPaths.at(key));
  }
  try {
    PackCabinet(cabinetPath, entries, work);
  } catch (const std::exception& e) {
    throw Failure(e.what());
  }

  StorageNode transforms;
  std::string transformList, productCodes;
  for (Target& target : targets) {
    const Table* oldFiles = target.image.Find("File");
    for (const std::string& key : changedByTarget[target.definition.name]) {
      bool added = true;
      if (oldFiles) {
        // added stays true only when no File row of the target has this key.
        for (const Row& row : oldFiles->rows) added = added && row[0].bytes != key;
      }
      // The sequence comes from the family numbering, so every target refers to the same cabinet
      // entry.
      target.files[key] = PatchedFile{familySequence.at(key), added};
    }
    log.Line("Comparing " + target.definition.name + " with " + d.upgradedName);
    TransformWriter changes(target.image.codepage);
    StorageNode first, second;
    try {
      WriteDatabaseChanges(target.image, upgraded, target.files, changes);
      first =
          changes.Build(TransformSummary(target.image, upgraded, target.definition.validateFlags));
      second = PatchOwnTransform(target, upgraded, d, diskId, lastSequence, patchCode);
    } catch (const Failure&) {
      throw;
    } catch (const std::exception& e) {
      throw Failure(e.what());
    }
    const std::string name = target.definition.name + "To" + d.upgradedName;
    // Limits the name to 30 characters, so the "#" storage name fits in 31.
    if (name.size() + 1 > 31) throw Failure("the transform name " + name + " is too long");
    first.name = name;
    second.name = "#" + name;
    transforms.children.push_back(std::move(first));
    transforms.children.push_back(std::move(second));
    // For targets T1 and T2 against upgraded image U this builds ":T1ToU;:#T1ToU;:T2ToU;:#T2ToU".
    transformList += (transformList.empty() ? ":" : ";:") + name + ";:#" + name;
    const std::string code = target.image.Property("ProductCode");
    // A substring check, so a product code shared by several targets is listed once.
    if (productCodes.find(code) == std::string::npos)
      productCodes += (productCodes.empty() ? "" : ";") + code;
  }

  const std::string databasePath = work + "/patch-database.msp";
  PatchSummary summary{"Patch",
                       Metadata(d, "DisplayName"),
                       Metadata(d, "ManufacturerName"),
                       Metadata(d, "Description"),
                       productCodes,
                       transformList,
                       patchCode};
  std::string version = upgraded.Property("ProductVersion");
  if (version.empty()) version = "1.0.0.0";
  WritePatchDatabase(databasePath, d, cabinetPath, version, summary);

  StorageNode patch;
  try {
    // Reads back the database libmsi wrote, so the transform storages can be added beside its
    // streams.
    patch = ReadCompoundFile(databasePath);
  } catch (const std::exception& e) {
    throw Failure(std::string("the patch database cannot be read back: ") + e.what());
  }
  patch.classId = InstallerClassId(kPatchClass);
  for (StorageNode& storage : transforms.children) patch.children.push_back(std::move(storage));
  // The patch is first written under a work-folder name, so patchPath is only touched by the
  // rename or copy below.
  const std::string partial = work + "/patch-assembled.msp";
  try {
    WriteCompoundFile(partial, patch);
  } catch (const std::exception& e) {
    throw Failure(std::string("the patch cannot be written: ") + e.what());
  }
  std::error_code error;
  // If rename fails, for example across file systems, the file is copied instead. If the copy also
  // fails, any partly written patch is removed.
  fs::rename(partial, patchPath, error);
  if (error) {
    fs::copy_file(partial, patchPath, fs::copy_options::overwrite_existing, error);
    if (error) {
      fs::remove(patchPath, error);
      throw Failure("the patch " + patchPath + " cannot be written: " + error.message());
    }
  }
  log.Line("Patch written to " + patchPath);
}

}  // namespace

bool CreatePatchPackage(const std::string& pcpPath, const std::string& patchPath,
                        const std::string& logPath, const std::string& tempFolder,
                        bool removeTempFolder) {
  Log log(logPath);
  std::error_code ignored;
  // An old patch is removed first, so on failure no patch file remains.
  fs::remove(patchPath, ignored);
  const std::string base = tempFolder.empty() ? fs::temp_directory_path().string() : tempFolder;
  // The process id keeps concurrent runs in separate work folders.
  const std::string work = base + "/patchwiz-" + std::to_string(::getpid());
  bool keep = !removeTempFolder;
  bool ok = false;
  try {
    fs::create_directories(work);
    try {
      // The properties file's own setting can keep the work folder as well.
      const DatabaseImage pcp = ReadDatabaseImage(pcpPath);
      // Reads by position, with column 0 as the name and column 1 as the value. This setting can
      // only turn keeping on, never off.
      if (const Table* t = pcp.Find("Properties")) {
        for (const Row& row : t->rows) {
          if (row[0].bytes == "DontRemoveTempFolderWhenFinished" && row[1].bytes == "1")
            keep = true;
        }
      }
    } catch (const std::exception&) {
      // Build reports an unreadable properties file with its reason.
    }
    Build(pcpPath, patchPath, work, log);
    ok = true;
  } catch (const std::exception& e) {
    log.Line(std::string("ERROR: ") + e.what());
    fs::remove(patchPath, ignored);
  } catch (...) {
    log.Line("ERROR: an unexpected failure");
    fs::remove(patchPath, ignored);
  }
  // Unless keeping was asked for, the work folder is removed after failures as well as successes.
  if (!keep) fs::remove_all(work, ignored);
  return ok;
}

}  // namespace ziv::patchwiz
