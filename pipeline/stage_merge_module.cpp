// Merging one merge module into the installer database.
#include "libs/mergemod/mergemod.h"
#include "pipeline/build_log.h"
#include "pipeline/build_session.h"
#include "pipeline/replaceable_stages.h"

namespace ziv {

namespace {

constexpr const char* kRootFeature = "FEATURE_ID";

}  // namespace

bool DefaultStages::MergeModule(BuildSession& session, const std::string& modulePath,
                                const std::string& extractionFolder) {
  const bool merged =
      MergeMSMWithMSI(session.deliverables.installerDatabasePath.c_str(), modulePath.c_str(), "",
                      extractionFolder.c_str(), kRootFeature, "") != 0;
  // The error line only names the module; the line before it says why (a conflicting
  // row with its table and key, a missing dependency, a module without its cabinet).
  if (!merged) AppendLogLine(session, MergeMod_LastErrorText());
  return merged;
}

}  // namespace ziv
