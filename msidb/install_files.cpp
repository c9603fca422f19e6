/*
 * Compiles an "Install Files" line: fields 1 to 12 give the pattern, recursion and exclusions,
 * destination and attribute flags. Matching files are found and filtered, and the line fails when
 * none are left. A first pass over every match checks for names that collide when letter case is
 * ignored, before anything is recorded. A second pass sends each file to InstallOne, which
 * registers the payload, adds the file to the database through the wrapper, copies it below the
 * output data folder and posts a log line. Each file is then recorded in the walk state with its
 * destination and reference for later lookups.
 */
#include "msidb/install_files.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/msidbwrap_diagnostics.h"
#include "msidb/build_reporter.h"
#include "msidb/file_masks.h"
#include "msidb/find_matching_files.h"
#include "msidb/line_compilation.h"
#include "msidb/payload_storage.h"
#include "msidb/wrapper_result.h"
#include "platform/ascii_case.h"
#include "platform/error.h"
#include "platform/number_map.h"
#include "platform/paths.h"
#include "platform/payload_files.h"
#include "platform/text_pool.h"
#include "project/booleans.h"
#include "project/delimited_text.h"

namespace ziv {

namespace {

// The wrapper-error text for this command; when a file is refused, FileRefusedText's line is
// posted first.
constexpr const char* kUnableToCompile = "Unable to compile MSI action install files";
constexpr const char* kCopiedFile = "Copied file ";
constexpr const char* kGeneratedInformation = "Generated MSI database information for file ";
// Every file of the line is recorded against this disk id.
constexpr std::uint32_t kDiskId = 1;

// Host paths from the listing: '/' alone separates, so a name is whatever follows it.
std::string HostFolderOf(const std::string& path) {
  // Keeps the slash: "a/b/c.txt" gives "a/b/", and a path without '/' gives an empty folder.
  const std::size_t slash = path.rfind(kPathSeparator);
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}
std::string HostNameOf(const std::string& path) {
  // "a/b/c.txt" gives "c.txt"; a path without '/' is returned whole.
  const std::size_t slash = path.rfind(kPathSeparator);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithoutTrailingBackslash(const std::string& folder) {
  // Removes one trailing backslash only: "media\\" gives "media".
  if (!folder.empty() && folder.back() == '\\') return folder.substr(0, folder.size() - 1);
  return folder;
}

// Everything one line's files share.
struct LineFiles {
  LineCompilation& line;
  ActionContext fileContext;  // the line's context with this line's component bits
  // File attribute bits from fields 4 to 9, the same for every file of the line.
  std::uint32_t fileAttributes;
  std::string sourceFolder;  // S, host form with trailing '/'
  std::string mediaFolder;   // W, '\' form with trailing '\'
  // Host form; each copy lands below it.
  std::string outputData;    // O + "data/"
  // One copier serves every file of the line.
  PayloadCopier copier;

  // The sub-folder of a match below S, host form with trailing '/' or empty.
  [[nodiscard]] std::string SubFolderOf(const std::string& match) const {
    // Every match starts with sourceFolder, so the cut is exact: with S "src/" and match
    // "src/a/b.txt", the folder "src/a/" gives "a/", and a file directly in S gives empty.
    return HostFolderOf(match).substr(sourceFolder.size());
  }

  // Records, versions and copies one file; answers what the build log answered.
  bool InstallOne(const std::string& file, const std::string& destinationFolder,
                  std::string& fileReference) {
    WalkState& state = line.State();
    const std::string name = HostNameOf(file);
    const std::string storagePath = SourceStoragePath(file);
    // With media folder "Disk\\", row key "7" and sub-folder "a/", this gives "Disk\\7\\a\\".
    const std::string storageFolder =
        WithTrailingBackslash(mediaFolder + line.RowKey()) + ToWindowsPath(SubFolderOf(file));
    // The payload is registered before the database call, using the media folder without its
    // trailing backslash.
    state.AddPayload({WithoutTrailingBackslash(mediaFolder), storagePath, storageFolder});

    const PayloadSource source(file);
    const CarriedFileInfo info = ReadCarriedFileInfo(source);
    // The size is added before the wrapper's result is checked.
    state.AddToRunningSize(info.size);

    // A language is sent with the given-flag set, so a language of 0 still differs from no
    // language, which sends 0.
    const FileInfoRecord record{
        info.size, info.version.c_str(),
        info.language ? MSIDBWRAP_FILE_LANGUAGE_GIVEN | *info.language : 0u};
    std::array<char, MSIDBWRAP_BUFFER_SIZE> reference{};
    // For example, "Disk\\7\\a\\b.txt".
    const std::string databaseSource = storageFolder + name;
    const std::uint32_t added = MSIDBWrap_InstallFile(&fileContext, kDiskId, databaseSource.c_str(),
                                                      destinationFolder.c_str(), &record, "",
                                                      fileAttributes, reference.data());
    // The error line stays as it always was; the line before it says which file and why.
    if (added != MSIDBWRAP_OK)
      line.Reporter().PostLine(FileRefusedText(file, MSIDBWrap_LastErrorText()));
    CheckWrapperResult(added, kUnableToCompile);
    // Terminates the buffer's last byte so the copy below stops inside it, even if the wrapper
    // filled it to the end.
    reference.back() = '\0';
    fileReference = reference.data();

    BuildReporter& reporter = line.Reporter();
    // Three cases. Without web media, or on the offline media folder, the file goes below the
    // output data folder under its storage folder. On an excluded web media block it is not copied
    // and only "Generated…" is posted. Otherwise it goes under the media folder plus its storage
    // path.
    if (line.Walk().notWeb || mediaFolder == kOfflineMediaFolder) {
      copier.Copy(source, outputData + ToHostPath(storageFolder) + name);
    } else if (state.IsExcludedWebMediaBlock(mediaFolder)) {
      return reporter.PostLine(kGeneratedInformation + file);
    } else {
      copier.Copy(source, outputData + ToHostPath(mediaFolder + storagePath));
    }
    // The poster's answer becomes the caller's goOn; false ends the line as a user abort.
    return reporter.PostLine(kCopiedFile + file);
  }
};

std::string NoFilesText(const std::string& pattern) {
  return "No files matching pattern \"" + pattern + "\"";
}

// The masks are joined with ';', as field 2 separates them.
std::string AllExcludedText(const std::string& pattern, const std::vector<std::string>& masks) {
  return "All matching files in pattern \"" + pattern + "\" excluded by wildcard list \"" +
         JoinDelimitedText(masks, ';') + "\"";
}

// Each mask is compiled once per call; a match is erased if any mask matches it, and the remaining
// matches keep their order.
void RemoveExcluded(std::vector<std::string>& matches, const std::vector<std::string>& masks) {
  std::vector<WildcardMask> compiled;
  compiled.reserve(masks.size());
  for (const std::string& mask : masks) {
    compiled.emplace_back(mask, WildcardMask::Syntax::kExclusion);
  }
  std::erase_if(matches, [&](const std::string& match) {
    return std::any_of(compiled.begin(), compiled.end(),
                       [&](const WildcardMask& mask) { return mask.Matches(match); });
  });
}

// On Windows names that differ only in letter case are one name: two sources that would
// meet there give a database that cannot install.
class CaseCollisionCheck {
 public:
  // subFolder: the match's folder below the pattern's, '\\' separated.
  void Add(const std::string& subFolder, const std::string& match) {
    // The files of a folder come together: its folders were checked with its first file.
    const bool sameFolder = hasFolder_ && subFolder == lastFolder_;
    // Folder parts are checked only when the folder changes. If a folder comes back later, its
    // parts are checked again with the same spelling, which passes.
    if (!sameFolder) {
      lastFolder_ = subFolder;
      hasFolder_ = true;
      folderPath_.clear();
      // Each prefix is checked: sub-folder "a\\B" checks "a", then "a\\B", so "A\\x" against
      // "a\\y" collides at "a".
      for (const std::string& part : SplitPath(subFolder)) {
        folderPath_ += (folderPath_.empty() ? "" : "\\") + part;
        Check(folderPath_, match);
      }
    }
    // A file's key is its name alone at the root, otherwise its folder path plus its name.
    Check(folderPath_.empty() ? HostNameOf(match) : folderPath_ + "\\" + HostNameOf(match), match);
  }

 private:
  struct Seen {
    uint32_t path;    // as the first source spelled it, in texts_
    uint32_t source;  // that source, in texts_
  };

  // The upper-case path is the key, and the first spelling and source are kept. A later path with
  // the same key passes only when spelled exactly the same. For example, "Readme.txt" followed by
  // "README.TXT" throws an error naming both sources.
  void Check(const std::string& path, const std::string& match) {
    const uint32_t key = texts_.Add(UpperCaseAscii(path));
    const auto [index, added] = seenByKey_.Emplace(key, static_cast<uint32_t>(seen_.size()));
    if (added) {
      seen_.push_back(Seen{texts_.Add(path), texts_.Add(match)});
    } else if (texts_.Text(seen_[*index].path) != path) {
      throw Error(CaseCollisionText(std::string(texts_.Text(seen_[*index].source)), match));
    }
  }

  static std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Empty parts are skipped, so "\\a\\\\b\\" gives "a" and "b" with no empty names.
    for (std::size_t end; (end = path.find('\\', start)) != std::string::npos; start = end + 1) {
      if (end > start) parts.push_back(path.substr(start, end - start));
    }
    if (start < path.size()) parts.push_back(path.substr(start));
    return parts;
  }

  // Holds every key, spelling and source of the line, so memory grows with the number of matches.
  TextPool texts_;
  NumberMap seenByKey_;  // upper-case path -> index in seen_
  std::vector<Seen> seen_;
  std::string lastFolder_;
  std::string folderPath_;
  bool hasFolder_ = false;
};

}  // namespace

std::string FileRefusedText(const std::string& file, const std::string& reason) {
  return "The database cannot hold \"" + file + "\": " + reason;
}

std::string CaseCollisionText(const std::string& first, const std::string& second) {
  return "\"" + first + "\" and \"" + second +
         "\" would be installed to the same place: Windows does not tell names apart that "
         "differ only in letter case";
}

// For "<flag>|*.bak;*.tmp", the flag text goes to TextToBool and the rest is split at ';'. Without
// '|' the whole field is the flag and there are no masks.
RecursionField ParseRecursionField(std::string_view field) {
  RecursionField result;
  const std::size_t bar = field.find('|');
  result.recurse = TextToBool(field.substr(0, bar));
  if (bar != std::string_view::npos) {
    result.exclusionMasks = SplitDelimitedText(field.substr(bar + 1), ';');
  }
  return result;
}

std::uint32_t FileAttributesFromFields(const std::vector<std::string>& fields4To9) {
  // Fields 4 to 9 map to these bits in order, and missing fields leave their bits off: fields 4
  // and 7 true give 1 + 512 = 513.
  static constexpr std::array<std::uint32_t, 6> kBits{1, 2, 4, 512, 1024, 1048576};
  std::uint32_t attributes = 0;
  for (std::size_t i = 0; i < kBits.size() && i < fields4To9.size(); ++i) {
    if (TextToBool(fields4To9[i])) attributes += kBits[i];
  }
  return attributes;
}

std::uint32_t ComponentAttributesFromFields(std::uint32_t contextAttributes,
                                            const std::vector<std::string>& fields10To12) {
  // A missing field counts as false.
  const auto flag = [&](std::size_t i) {
    return i < fields10To12.size() && TextToBool(fields10To12[i]);
  };
  std::uint32_t attributes = contextAttributes;
  if (flag(0)) attributes |= 8;
  // Field 11 sets 16 and clears 64. With the default context 64 and fields 10 and 11 true: 64 | 8
  // = 72, then (72 | 16) & ~64 = 24.
  if (flag(1)) attributes = (attributes | 16) & ~std::uint32_t{64};
  if (flag(2)) attributes |= 128;
  return attributes;
}

std::string ReduceBackslashRuns(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    // Keeps the first backslash of each run: "a\\\\\\b" gives "a\\b".
    if (c == '\\' && !result.empty() && result.back() == '\\') continue;
    result += c;
  }
  return result;
}

void CompileInstallFiles(LineCompilation& line) {
  const std::string pattern = line.Field(1);
  const RecursionField recursion = ParseRecursionField(line.Field(2));
  const std::string destination = line.Field(3);
  std::vector<std::string> fileFlags;
  // Collected in field order, so index 0 is field 4 here and field 10 below.
  for (int k = 4; k <= 9; ++k) fileFlags.push_back(line.Field(k));
  std::vector<std::string> componentFlags;
  for (int k = 10; k <= 12; ++k) componentFlags.push_back(line.Field(k));

  // Matches and S come from the same full form of the pattern, so cutting S off a
  // match leaves exactly its sub-folder.
  const std::string fullPattern = FullPatternPath(pattern);
  FileSearchOptions search;
  search.recurse = recursion.recurse;
  // Files under the build folder are not matched.
  search.skippedFolder = line.Walk().buildFolder;
  // Lets the search consult the reporter's cancel state while it runs.
  search.cancelled = [&line] { return line.Reporter().AbortRequested(); };
  std::vector<std::string> matches = FindMatchingFiles(fullPattern, search);
  // Checked before exclusions, so the two errors tell "nothing matched" apart from "all excluded".
  if (matches.empty()) throw Error(NoFilesText(pattern));
  if (!recursion.exclusionMasks.empty()) {
    RemoveExcluded(matches, recursion.exclusionMasks);
    if (matches.empty()) throw Error(AllExcludedText(pattern, recursion.exclusionMasks));
  }

  // A copy: only this context gets the component bits from fields 10 to 12, and line.Action()
  // stays unchanged. Its texts still point into the line.
  ActionContext fileContext = line.Action();
  fileContext.componentAttributes =
      ComponentAttributesFromFields(fileContext.componentAttributes, componentFlags);
  LineFiles files{line,
                  fileContext,
                  FileAttributesFromFields(fileFlags),
                  HostFolderOf(fullPattern),
                  line.State().CurrentMediaFolder(),
                  line.Walk().OutputFolder() + "data/",
                  PayloadCopier(line.Reporter())};

  {
    // Gone before the files are recorded: it holds every path of the line.
    CaseCollisionCheck collisions;
    // The whole pass finishes before any file is recorded or copied, so a collision stops the line
    // before any of its files are added.
    for (const std::string& match : matches) {
      collisions.Add(ToWindowsPath(files.SubFolderOf(match)), match);
    }
  }

  const std::string destinationBase = WithTrailingBackslash(destination);
  for (const std::string& match : matches) {
    const std::string subFolder = ToWindowsPath(files.SubFolderOf(match));
    const std::string relative = subFolder.empty() ? std::string() : "\\" + subFolder;
    // The database folder is placeholder 1 plus the sub-folder: "$P7_1$\\a\\" for sub-folder
    // "a\\", or just "$P7_1$" at the root.
    const std::string destinationFolder = line.Placeholder(1) + relative;

    std::string fileReference;
    const bool goOn = files.InstallOne(match, destinationFolder, fileReference);
    // Ends the line when the log's answer is false or a cancel arrived during this file.
    if (!goOn || line.Reporter().AbortRequested()) throw Error(kAbortedByUser);

    // With field 3 "C:\\App", this gives "C:\\App\\" + "\\a\\" + "b.txt", reduced to
    // "C:\\App\\a\\b.txt". That is the text FindAdvertisedFile compares, with the feature-buffer
    // text as it stands now.
    line.State().AddInstalledFile(
        {ReduceBackslashRuns(destinationBase + relative + HostNameOf(match)), fileReference,
         line.FeatureBufferText(), match});
  }
}

constinit const InstallCommand kInstallFilesCommand{"Install Files", kNeedsMedia | kAbortCheckAfter,
                                                    CompileInstallFiles};

}  // namespace ziv
