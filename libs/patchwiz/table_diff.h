// The changes that turn a target database into the upgraded one, written to a transform.
#pragma once

#include <map>
#include <string>

#include "libs/patchwiz/database_image.h"
#include "libs/patchwiz/transform_writer.h"

namespace ziv::patchwiz {

struct PatchedFile {
  int32_t sequence = 0;  // its place in the patch's cabinet
  bool added = false;    // not in the target
};

// Every table of the upgraded database against the target's. Files of the patch take
// their patch sequence and are marked as compressed, since they come from the patch's
// cabinet (added ones also as added by a patch); other files keep the
// target's sequence; a media row keeps the higher of the two last sequences, so the
// target's files stay on their media. Raises std::runtime_error when a table's columns
// differ between the two.
void WriteDatabaseChanges(const DatabaseImage& target, const DatabaseImage& upgraded,
                          const std::map<std::string, PatchedFile>& patchedFiles,
                          TransformWriter& transform);

}  // namespace ziv::patchwiz
