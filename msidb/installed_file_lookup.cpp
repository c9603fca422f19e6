/*
 * Finds the walk state's first installed file, in recording order, whose destination matches, and
 * derives the icon an advertised entry uses.
 */
#include "msidb/installed_file_lookup.h"

#include "msidb/walk_state.h"
#include "platform/ascii_case.h"
#include "platform/associated_program.h"
#include "platform/paths.h"

namespace ziv {

std::optional<AdvertisedFile> FindAdvertisedFile(const WalkState& walk,
                                                 const std::string& destination,
                                                 const std::string& iconFile,
                                                 std::int32_t iconIndex) {
  for (std::size_t i = 0; i < walk.InstalledFileCount(); ++i) {
    // Only the destination is compared per entry; the full record is fetched for the match alone.
    if (!SameTextIgnoreCase(walk.InstalledDestinationAt(i), destination)) continue;
    const InstalledFile file = walk.InstalledFileAt(i);
    AdvertisedFile found{file.fileReference, file.feature, iconFile, iconIndex};
    if (!iconFile.empty()) return found;
    found.iconIndex = 0;
    if (SameTextIgnoreCase(ExtractFileExt(file.destination), ".exe")) {
      // The host source path, not the install destination, serves as the icon.
      found.icon = file.sourcePath;
    } else if (const std::optional<std::string> program = FindAssociatedProgram(file.sourcePath)) {
      found.icon = *program;
    }
    return found;
  }
  return std::nullopt;
}

}  // namespace ziv
