// Merging one merge module into the installer database.
#include "pipeline/replaceable_stages.h"

namespace ziv {

// Without a merge library nothing can be merged, so a project that lists merge
// modules fails instead of shipping without them.
bool DefaultStages::MergeModule(BuildSession& /*session*/, const std::string& /*modulePath*/,
                                const std::string& /*extractionFolder*/) {
  return false;
}

}  // namespace ziv
