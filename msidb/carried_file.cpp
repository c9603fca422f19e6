#include "msidb/carried_file.h"

#include <filesystem>

#include "msidb/build_reporter.h"
#include "msidb/line_compilation.h"
#include "platform/paths.h"
#include "platform/payload_files.h"

namespace ziv {

namespace {

// The storage path is made from the full path, so a relative script path is taken from
// the current folder as the file search does.
std::string FullHostPath(const std::string& scriptPath) {
  std::string host = ToHostPath(scriptPath);
  if (!HasDrivePart(host)) host = CurrentFolder() + host;
  return std::filesystem::path(host).lexically_normal().string();
}

}  // namespace

CarriedFile::CarriedFile(LineCompilation& line, const std::string& scriptPath)
    : line_(line),
      scriptPath_(scriptPath),
      source_(std::make_unique<PayloadSource>(FullHostPath(scriptPath))),
      info_(ReadCarriedFileInfo(*source_)),
      databaseSource_(line.State().CurrentMediaFolder() + SourceStoragePath(source_->Path())) {
  line.State().AddToRunningSize(info_.size);
  record_ = FileInfoRecord{info_.size, info_.version.c_str(),
                           info_.language ? MSIDBWRAP_FILE_LANGUAGE_GIVEN | *info_.language : 0u};
}

CarriedFile::~CarriedFile() = default;

const std::string& CarriedFile::Path() const { return source_->Path(); }

bool CarriedFile::CopyAndPost(PayloadCopier& copier, const std::string& postPrefix) const {
  copier.Copy(*source_, line_.Walk().OutputFolder() + "data/" + ToHostPath(databaseSource_));
  return line_.Reporter().PostLine(postPrefix + scriptPath_);
}

}  // namespace ziv
