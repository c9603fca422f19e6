// Plug-in registrations as the packing of run-time files sees them.
#include "pipeline/build_stages.h"
#include "plugins/plugin_lists.h"

namespace ziv {

std::optional<PlugInRuntime> BuildStages::LookUpPlugIn(const ProjectData& /*project*/,
                                                       const PluginLists* plugIns,
                                                       const std::string& command) {
  if (plugIns == nullptr) return std::nullopt;
  // The first registration of the action handles the command, as in database compilation.
  const int index = plugIns->FindAction(command);
  if (index < 0) return std::nullopt;
  return PlugInRuntime{plugIns->PlugInLibraries.At(index), plugIns->PlugInExecutes.At(index)};
}

}  // namespace ziv
