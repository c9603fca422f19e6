#include "peres/resource_update.h"

#include "peres/image_resources.h"
#include "peres/tfile.h"
#include "platform/raw_file.h"

namespace ziv {

namespace {

// Executables the build edits are stubs of a few hundred kilobytes; the limit
// only keeps a wrong path from pulling a huge file into memory.
constexpr int64_t kMaxExecutableSize = int64_t{1} << 30;

}  // namespace

ResourceUpdate::ResourceUpdate(std::string path, bool deleteExistingResources)
    : path_(std::move(path)) {
  TFile file(path_, 2, 0, 1);
  int64_t size = file.Size();
  if (size > kMaxExecutableSize) throw PeFormatError("Executable too large: " + path_);
  file_.resize(static_cast<size_t>(size));
  file.ReadExact(file_.data(), file_.size());
  MemorySource source(file_);
  PeImage image = ParsePeImage(source);
  if (!deleteExistingResources) tree_ = ReadResourceTree(source, image);
}

void ResourceUpdate::Write(const ResourceKey& type, const ResourceKey& name, uint16_t language,
                           std::vector<uint8_t> data) {
  ResourceEntry entry;
  if (const ResourceEntry* old = tree_.Find(type, name, ResourceKey::Id(language)))
    entry.codePage = old->codePage;
  entry.data = std::move(data);
  tree_.Set(type, name, ResourceKey::Id(language), std::move(entry));
}

bool ResourceUpdate::Delete(const ResourceKey& type, const ResourceKey& name, uint16_t language) {
  return tree_.Erase(type, name, ResourceKey::Id(language));
}

void ResourceUpdate::Commit() {
  std::vector<uint8_t> rebuilt = ReplaceImageResources(file_, tree_);
  const std::string temporary = path_ + ".rsrc~";
  try {
    TFile out(temporary, 0, 1, 0);
    // The replacement keeps the original's permissions (an executable stays one).
    if (int error = rawfile::CopyPermissions(path_, out.Handle()); error != 0)
      throw EFileError::FromCode(error);
    out.WriteExact(rebuilt.data(), rebuilt.size());
    out.Close();
  } catch (...) {
    rawfile::Remove(temporary);
    throw;
  }
  if (int error = rawfile::Rename(temporary, path_); error != 0) {
    rawfile::Remove(temporary);
    throw EFileError::FromCode(error);
  }
  file_ = std::move(rebuilt);
}

}  // namespace ziv
