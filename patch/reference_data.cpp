/*
 * Finds, for one base package, the installer database the patch wizard should compare against. A
 * .msi package is used where it lies, either beside or inside a data folder, provided the engine
 * library sits next to that folder. An .exe package is listed and unpacked into its work folder.
 * Unless it carries installer data folders, it is then completed from sibling .7zip blocks and
 * from the list appended to its setup executable. An empty string means the package gives no
 * reference, and the flow skips it.
 */
#include "patch/reference_data.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "archive/archive_operations.h"
#include "patch/patch_flow_host.h"
#include "peres/pe_image.h"
#include "platform/ascii_case.h"
#include "platform/paths.h"
#include "platform/text_file.h"

namespace ziv {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStatusPrefix = "Extracting patch reference data from ";
constexpr const char* kEngineLibrary = "vel.dll";
constexpr const char* kDataListStart = "TARN-PREDEF-COMPONENT";
constexpr const char* kDataListMark = "$";
constexpr const char* kOfflineBlock = "OFFLINE";
constexpr const char* kAppendedDataFile = "temp.tmp";

// Case-insensitive comparison over ASCII letters.
bool SameText(const std::string& a, const std::string& b) {
  return UpperCaseAscii(a) == UpperCaseAscii(b);
}

// The folder above a folder path that ends in a separator.
std::string FolderAbove(const std::string& folder) {
  // For example, "/a/b/data/" is trimmed to "/a/b/data", whose folder is "/a/b/".
  std::string trimmed = folder;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  return ExtractFileDir(trimmed);
}

std::string LastFolderName(const std::string& folder) {
  std::string trimmed = folder;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
  return ExtractFileName(trimmed);
}

// Two layouts qualify. In the first, the package sits beside a data folder holding a file of the
// same name: /s/app.msi with /s/data/app.msi gives /s/data/app.msi. In the second, the package
// lies in a folder named data, in any case, whose parent holds a file of the same name. Either
// way, the folder above the reference's folder must hold the engine library, or there is no
// reference.
std::string MsiReference(const std::string& package) {
  const std::string folder = ExtractFileDir(package);
  const std::string name = ExtractFileName(package);
  std::string reference;
  if (DirectoryExists(folder + "data/") && FileExists(folder + "data/" + name)) {
    reference = folder + "data/" + name;
  } else if (SameText(LastFolderName(folder), "data") && FileExists(FolderAbove(folder) + name)) {
    reference = package;
  }
  if (!reference.empty() && !FileExists(FolderAbove(ExtractFileDir(reference)) + kEngineLibrary)) {
    reference.clear();
  }
  return reference;
}

// A relative path from the setup data list that stays inside the work folder.
bool SafeRelative(const std::string& windowsPath, std::string& hostPath) {
  // Rejects empty paths, paths with a drive part and any path with a ".." component, so a list
  // entry cannot reach outside the work folder.
  hostPath = ToHostPath(windowsPath);
  if (hostPath.empty() || HasDrivePart(hostPath)) return false;
  for (const auto& part : fs::path(hostPath)) {
    if (part == "..") return false;
  }
  return true;
}

// The setup data list appended to the setup executable: from "TARN-PREDEF-COMPONENT",
// past the next "$" and one more line, up to the following "$".
std::vector<std::string> DataListEntries(const std::string& listFile) {
  std::vector<std::string> collected;
  if (!FileExists(listFile)) return collected;
  const std::vector<std::string> lines = ReadTextLines(listFile);
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != kDataListStart) ++i;
  while (i < lines.size() && lines[i] != kDataListMark) ++i;
  // Skips the "$" line and the line after it. When either marker is missing, i is already past the
  // end and nothing is collected.
  i += 2;
  for (; i < lines.size() && lines[i] != kDataListMark; ++i) collected.push_back(lines[i]);
  return collected;
}

// Files delivered in web media blocks go where the reference database expects them.
void PlaceWebBlockFiles(const std::string& workFolder, const std::vector<std::string>& entries) {
  // Entries come in triples of block folder, file and target folder, and an incomplete trailing
  // triple is ignored. OFFLINE blocks and triples with an unsafe path are skipped. For example,
  // (web1, x.dll, bin) moves work/web1/x.dll to work/bin/x.dll; rename errors are ignored.
  for (std::size_t i = 0; i + 2 < entries.size(); i += 3) {
    const std::string& block = entries[i];
    if (SameText(block, kOfflineBlock)) continue;
    std::string file, folder, blockFolder;
    if (!SafeRelative(block, blockFolder) || !SafeRelative(entries[i + 1], file) ||
        !SafeRelative(entries[i + 2], folder)) {
      continue;
    }
    const std::string targetFolder = WithTrailingSeparator(workFolder + folder);
    ForceDirectories(targetFolder);
    std::error_code ignored;
    fs::rename(WithTrailingSeparator(workFolder + blockFolder) + file,
               targetFolder + ExtractFileName(file), ignored);
  }
}

// A package that cannot be listed as an archive falls back to a same-named .msi in the data folder
// beside it. The engine library must also sit beside it.
std::string ExeReference(PatchFlowHost& host, const std::string& package,
                         const std::string& workFolder, const std::string& password) {
  const std::string folder = ExtractFileDir(package);
  const ArchiveListResult listing = ArchiveList(package, password);
  if (!listing.success) {
    const std::string reference = folder + "data/" + ExtractBaseName(package) + ".msi";
    return FileExists(folder + kEngineLibrary) && FileExists(reference) ? reference : std::string();
  }
  const bool hasEngine =
      std::any_of(listing.items.begin(), listing.items.end(),
                  [](const std::string& item) { return SameText(item, kEngineLibrary); });
  // An archive that does not list the engine library gives no reference.
  if (!hasEngine) return {};
  std::string setupName = package;
  // The setup name comes from the first top-level .msi item; for example, app.msi gives app.exe.
  // With no such item, the package's own path is used.
  for (const std::string& item : listing.items) {
    if (item.find('/') == std::string::npos && SameText(ExtractFileExt(item), ".msi")) {
      setupName = item.substr(0, item.size() - 4) + ".exe";
      break;
    }
  }

  host.NewProgressLine();
  const ArchiveResult unpacked =
      ArchiveExtract(package, password, workFolder, {}, true, false, host.Progress());
  if (!unpacked.success || !FileExists(workFolder + kEngineLibrary)) return {};

  const std::string databaseName = ExtractBaseName(setupName) + ".msi";
  bool installerData = false;
  // Any entry in data/ whose name starts with "{" marks installer data. The database is then
  // expected inside data/, and no blocks are extracted.
  if (DirectoryExists(workFolder + "data/")) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(workFolder + "data/", ignored)) {
      if (entry.path().filename().string().rfind('{', 0) == 0) installerData = true;
    }
  }
  if (installerData) {
    const std::string reference = workFolder + "data/" + databaseName;
    return FileExists(reference) ? reference : std::string();
  }
  if (!FileExists(workFolder + databaseName)) return {};
  const std::string reference = workFolder + databaseName;

  host.NewProgressLine();
  // Every other .7zip file in the package's folder is extracted over the work folder in sorted
  // path order; their results are not checked. The package's own name plus .7zip is excluded.
  const std::string ownBlock = package + ".7zip";
  std::error_code ignored;
  std::vector<std::string> blocks;
  for (const auto& entry : fs::directory_iterator(folder.empty() ? "." : folder, ignored)) {
    const std::string path = folder + entry.path().filename().string();
    if (SameText(ExtractFileExt(path), ".7zip") && path != ownBlock) blocks.push_back(path);
  }
  std::sort(blocks.begin(), blocks.end());
  for (const std::string& block : blocks) {
    ArchiveExtract(block, password, workFolder, {}, true, false, host.Progress());
  }

  const std::string listFile = workFolder + kAppendedDataFile;
  std::vector<std::string> entries;
  // The setup executable is the unpacked copy in the work folder. Its appended data, if any, is
  // written to temp.tmp, read for the data list, then deleted.
  if (CopyAppendedData(workFolder + ExtractFileName(setupName), listFile)) {
    entries = DataListEntries(listFile);
    fs::remove(listFile, ignored);
  }
  PlaceWebBlockFiles(workFolder, entries);
  return reference;
}

// A package renamed to its web block name is given its own name back, however the
// search for its reference ends.
class RenameBack {
 public:
  explicit RenameBack(std::string package) : package_(std::move(package)) {}
  ~RenameBack() {
    const std::string block = package_ + ".7zip";
    // Renames only when the block exists and the package name is free, so an existing package file
    // is not replaced.
    if (FileExists(block) && !FileExists(package_)) {
      std::error_code ignored;
      fs::rename(block, package_, ignored);
    }
  }
  RenameBack(const RenameBack&) = delete;
  RenameBack& operator=(const RenameBack&) = delete;

 private:
  std::string package_;
};

}  // namespace

std::string ExtractReferenceData(PatchFlowHost& host, const std::string& package,
                                 const std::string& workFolder, const std::string& password) {
  // The status prefix is set for every package before its type is checked.
  host.SetStatusPrefix(std::string(kStatusPrefix) + package + ": ");
  // The extension match ignores case. Anything other than .msi or .exe gives no reference.
  const std::string extension = UpperCaseAscii(ExtractFileExt(package));
  if (extension == ".MSI") return MsiReference(package);
  if (extension != ".EXE") return {};
  // Constructed before the search, so its destructor runs on every return from ExeReference and on
  // any exception.
  RenameBack renameBack(package);
  return ExeReference(host, package, WithTrailingSeparator(workFolder), password);
}

// Appended data is whatever follows the furthest end of any section's raw data. For example,
// sections ending at 0x400 and 0x1200 in a 0x1500-byte file leave the last 0x300 bytes to copy.
// The result is false when the file cannot be read, does not parse as a PE image or has nothing
// after its sections.
bool CopyAppendedData(const std::string& executable, const std::string& target) {
  std::ifstream in(executable, std::ios::binary);
  if (!in) return false;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  uint64_t end = 0;
  try {
    MemorySource source(bytes);
    const PeImage image = ParsePeImage(source);
    for (const PeSection& section : image.sections) {
      // Adding in 64 bits keeps a large offset plus size from wrapping.
      end = std::max<uint64_t>(end, uint64_t{section.pointerToRawData} + section.sizeOfRawData);
    }
  } catch (const Error&) {
    return false;
  }
  if (end >= bytes.size()) return false;
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data() + end),
            static_cast<std::streamsize>(bytes.size() - end));
  // Success means the output stream is still good after the write.
  return static_cast<bool>(out);
}

}  // namespace ziv
