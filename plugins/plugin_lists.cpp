/*
 * Reads each plug-in sub-key into four parallel lists, appending one entry to every list per
 * sub-key. An index from FindAction therefore addresses the same plug-in in all four lists.
 */
#include "plugins/plugin_lists.h"

#include "platform/registry_store.h"
#include "platform/ascii_case.h"

namespace ziv {

int PluginLists::FindAction(std::string_view command) const {
  for (int i = 0; i < PlugInActions.Count(); ++i) {
    if (SameTextIgnoreCase(PlugInActions.At(i), command)) return i;
  }
  return -1;
}

void FillPluginLists(const RegistryStore& registry, PluginLists& lists) {
  const std::string root(kPluginRegistrationKey);
  for (const std::string& name : registry.SubKeys(root)) {
    // The root ends in a backslash, so appending the name forms the full sub-key path.
    const std::string key = root + name;
    lists.PlugInLibraries.Add(registry.GetValue(key, "").value_or(""));
    lists.PlugInActions.Add(registry.GetValue(key, "Action").value_or(""));
    lists.PlugInScripts.Add(registry.GetValue(key, "Script").value_or(""));
    lists.PlugInExecutes.Add(registry.GetValue(key, "Execute").value_or(""));
  }
}

}  // namespace ziv
