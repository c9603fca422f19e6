/*
 * Turns build-machine files into installer payload: SourceStoragePath names where a source lies in
 * a media block, ReadCarriedFileInfo reads its size and, for executable images only, its version
 * and language, and PayloadCopier copies it into the output folder, making each target folder once
 * and turning any failed copy into a raised Error.
 */
#include "msidb/payload_storage.h"

#include "msidb/build_reporter.h"
#include "peres/file_version.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/payload_files.h"

namespace ziv {

std::string UnableToCopyText(const std::string& target) {
  return "Unable to copy file to " + target;
}

// A path with a drive part loses its leading '\' characters before "_\" is put in front: a
// converted path "\src\a.exe" has rest 1 and gives "_\src\a.exe", and a path of only '\' gives
// "_\".
std::string SourceStoragePath(const std::string& path) {
  const std::string windows = ToWindowsPath(path);
  if (!HasDrivePart(path)) return windows;
  const std::size_t rest = windows.find_first_not_of('\\');
  return "_\\" + (rest == std::string::npos ? std::string() : windows.substr(rest));
}

CarriedFileInfo ReadCarriedFileInfo(const PayloadSource& source) {
  CarriedFileInfo info;
  info.version = kUnversionedFile;
  // Every executable image starts with "MZ"; other files need not be parsed to know
  // that they carry no version resource.
  if (source.StartsWith("MZ")) {
    const FileVersionInfo read = ReadFileVersionInfoOf(ToHostPath(source.Path()));
    if (read.version) info.version = FileVersionText(*read.version);
    // The installer takes "0.0.0.0" for no version, and languages only of versioned files.
    if (info.version != kUnversionedFile) info.language = read.language;
  }
  info.size = source.Size();
  return info;
}

CarriedFileInfo ReadCarriedFileInfo(const std::string& path) {
  return ReadCarriedFileInfo(PayloadSource(path));
}

void PayloadCopier::Copy(const std::string& source, const std::string& target) {
  Copy(PayloadSource(source), target);
}

void PayloadCopier::Copy(const PayloadSource& source, const std::string& target) {
  const std::string folder = ExtractFileDir(target);
  // The folder is remembered only after ForceDirectories succeeds, so a failed creation is tried
  // again for the next file of that folder; a target without a folder part skips creation.
  if (!folder.empty() && !madeFolders_.contains(folder)) {
    if (!ForceDirectories(folder)) throw Error(UnableToCopyText(target));
    madeFolders_.insert(folder);
  }
  const CopyOutcome outcome = source.CopyTo(target, [this] { return reporter_.AbortRequested(); });
  switch (outcome.status) {
    case CopyOutcome::Status::kCopied:
      return;
    case CopyOutcome::Status::kSourceUnreadable:
      throw Error(FileOpenErrorText(source.Path(), outcome.errorCode));
    case CopyOutcome::Status::kCancelled:
      throw Error(kAbortedByUser);
    // A write failure with error code 0 is not logged; either way control leaves the switch for
    // the final throw, as does any status not listed here.
    case CopyOutcome::Status::kTargetFailed:
      if (outcome.errorCode != 0) reporter_.PostLine(FileWriteErrorText(target, outcome.errorCode));
      break;
  }
  throw Error(UnableToCopyText(target));
}

}  // namespace ziv
