// The patch's cabinet stream: found and copied out, and written back once repacked.
#pragma once

#include <string>

namespace ziv {

// Copies the first stream whose name begins with "PCW_CAB_" into folder as name + ".cab";
// the file name, or empty when the patch has none.
std::string LocatePatchCabinet(const std::string& patchPath, const std::string& folder);

// Replaces that stream with the cabinet file's bytes; false when the patch has no such
// stream or the update fails.
bool ReinjectPatchCabinet(const std::string& patchPath, const std::string& cabinetPath);

}  // namespace ziv
