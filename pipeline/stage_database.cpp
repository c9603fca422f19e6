// Installer database compilation as a build stage.
#include "pipeline/build_stages.h"

namespace ziv {

void BuildStages::CompileDatabase(BuildContext& /*context*/, const std::string& /*databasePath*/,
                                  bool /*webBuild*/) {}

}  // namespace ziv
