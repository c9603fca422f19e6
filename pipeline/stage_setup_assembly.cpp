// Assembly of the setup executable: stub and setup data list, engine library, runtime
// support archive.
#include "pipeline/build_stages.h"

namespace ziv {

void BuildStages::SetupExecutable(BuildContext& /*context*/) {}

void BuildStages::EngineLibrary(BuildContext& /*context*/) {}

void BuildStages::RuntimeArchive(BuildContext& /*context*/) {}

}  // namespace ziv
