// The patch stages of a build: the cabinet pool and the patch flow.
#include "pipeline/build_stages.h"

namespace ziv {

void BuildStages::CreatePatchPool() {}

void BuildStages::FreePatchPool() {}

void BuildStages::PatchFlow(BuildContext& /*context*/) {}

}  // namespace ziv
