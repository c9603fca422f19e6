// Packs files into one cabinet, stored without compression, each under the name given.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace ziv::patchwiz {

// entries: (source path, name in the cabinet), in cabinet order. workFolder holds the
// writer's temporary files. Raises std::runtime_error with the reason on failure.
void PackCabinet(const std::string& cabinetPath,
                 const std::vector<std::pair<std::string, std::string>>& entries,
                 const std::string& workFolder);

}  // namespace ziv::patchwiz
