// libFuzzer target for the PE reader, the resource tree reader and writer, the
// resource locator, the version resource parser and the in-place version
// update. Besides "no crash", it checks that a rebuilt image reads back with
// exactly the resources written and a correct checksum.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <span>
#include <string>

#include "peres/byte_source.h"
#include "peres/icon_group.h"
#include "peres/image_resources.h"
#include "peres/pe_image.h"
#include "peres/resource_locator.h"
#include "peres/resource_tree.h"
#include "peres/string_table.h"
#include "peres/file_version.h"
#include "peres/version_resource.h"
#include "peres/version_update.h"

namespace {

void ParseVersion(std::span<const uint8_t> data) {
  try {
    ziv::VersionNode root = ziv::ParseVersionResource(data);
    ziv::ReadFixedFileVersion(data, root);
    ziv::FindVersionNode(root,
                         {u"VS_VERSION_INFO", u"StringFileInfo", u"040904e4", u"CompanyName"});
  } catch (const ziv::Error&) {
  }
}

// The in-place version update works on files: run it on a scratch copy.
void UpdateVersionOnDisk(std::span<const uint8_t> input) {
  // tmpfs when there is one; and a fresh file each time, since rewriting a
  // truncated file makes some file systems flush it to disk on close.
  struct ScratchFile {
    std::string path = std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                       "/peres_fuzz_" + std::to_string(::getpid()) + ".exe";
    ~ScratchFile() { ::unlink(path.c_str()); }
  };
  static const ScratchFile scratch;
  const std::string& path = scratch.path;
  ::unlink(path.c_str());
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(input.data()),
              static_cast<std::streamsize>(input.size()));
  }
  try {
    ziv::UpdateVersionResourceOrThrow(path, "1.2.3.4", "Company", "Description", "Legal");
  } catch (const ziv::Error&) {
  }
  ziv::ReadFileVersion(path);
}

bool SameTree(const ziv::ResourceTree& a, const ziv::ResourceTree& b) {
  if (a.types.size() != b.types.size()) return false;
  for (const auto& [type, names] : a.types) {
    for (const auto& [name, languages] : names.names) {
      for (const auto& [language, entry] : languages.languages) {
        const ziv::ResourceEntry* other = b.Find(type, name, language);
        if (other == nullptr || other->data != entry.data || other->codePage != entry.codePage)
          return false;
      }
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  std::span<const uint8_t> input(bytes, size);
  ParseVersion(input);
  if (size >= 2 && bytes[0] == 'M' && bytes[1] == 'Z') UpdateVersionOnDisk(input);
  try {
    ziv::ParseIconFile(input);
  } catch (const ziv::Error&) {
  }
  try {
    ziv::ParseStringTableBlock(input);
  } catch (const ziv::Error&) {
  }
  try {
    ziv::MemorySource source(input);
    ziv::LocatedResource located = ziv::LocateResource(source, 16, 1);
    // The locator checks the data against the section, not the file: the
    // update reads it through the bounds-checked source, and so does this.
    if (ziv::InBounds(size, located.fileOffset, located.size)) {
      ParseVersion(input.subspan(static_cast<size_t>(located.fileOffset), located.size));
    }
  } catch (const ziv::Error&) {
  }

  ziv::ResourceTree tree;
  try {
    ziv::MemorySource source(input);
    ziv::PeImage image = ziv::ParsePeImage(source);
    if (auto entry = ziv::FindResourceData(source, image, 16, 1)) {
      ParseVersion(input.subspan(static_cast<size_t>(entry->fileOffset), entry->size));
    }
    tree = ziv::ReadResourceTree(source, image);
  } catch (const ziv::Error&) {
    return 0;
  }

  // Whatever the writer accepts, it must be able to read back unchanged.
  std::vector<uint8_t> rebuilt;
  try {
    rebuilt = ziv::ReplaceImageResources(input, tree);
  } catch (const ziv::Error&) {
    return 0;
  }
  ziv::MemorySource again(rebuilt);
  ziv::PeImage image = ziv::ParsePeImage(again);
  if (!SameTree(tree, ziv::ReadResourceTree(again, image))) std::abort();
  if (ziv::ComputePeChecksum(rebuilt, image.CheckSumOffset()) != image.checkSum) std::abort();
  return 0;
}
