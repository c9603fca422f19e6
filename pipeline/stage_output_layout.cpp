// The output layouts of the build types and code signing.
#include "pipeline/build_stages.h"

namespace ziv {

void BuildStages::SinglePackaging(BuildContext& /*context*/) {}

void BuildStages::Autorun(BuildContext& /*context*/) {}

void BuildStages::Sign(BuildContext& /*context*/) {}

}  // namespace ziv
