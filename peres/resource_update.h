// A resource update on an executable file: begin (keeping or dropping its
// resources), write or delete single resources, then commit the rebuilt file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "peres/resource_tree.h"

namespace ziv {

class ResourceUpdate {
 public:
  // Reads the executable and its resources; raises EFileError or PeFormatError
  // when it cannot be read or is no image this writer can change.
  explicit ResourceUpdate(std::string path, bool deleteExistingResources = false);

  const ResourceTree& Resources() const { return tree_; }
  // Adds or replaces one language of a resource. A replaced resource keeps its code page.
  void Write(const ResourceKey& type, const ResourceKey& name, uint16_t language,
             std::vector<uint8_t> data);
  // False when there was no such resource.
  bool Delete(const ResourceKey& type, const ResourceKey& name, uint16_t language);
  // Writes the executable with the changed resources. The file is replaced as a
  // whole, so a failure leaves it as it was.
  void Commit();

 private:
  std::string path_;
  std::vector<uint8_t> file_;
  ResourceTree tree_;
};

}  // namespace ziv
