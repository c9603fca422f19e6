// The registered command plug-ins, read once from the registry before the build into
// four parallel lists (library, action, script, run-time file), one entry per plug-in.
#pragma once

#include <string>
#include <string_view>

#include "project/text_list.h"

namespace ziv {

class RegistryStore;

inline constexpr const char* kPluginRegistrationKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvantis\\Quillmark\\2.0\\Plug-Ins\\";

struct PluginLists {
  TextList PlugInLibraries;
  TextList PlugInActions;
  TextList PlugInScripts;
  TextList PlugInExecutes;

  // Index of the first plug-in whose action is the command (letter case ignored), or -1.
  [[nodiscard]] int FindAction(std::string_view command) const;
  [[nodiscard]] bool IsPluginCommand(std::string_view command) const {
    return FindAction(command) >= 0;
  }
};

// Appends every plug-in registered in the store, in the order of its sub-keys. A missing
// value reads as empty text; a missing key gives no entries.
void FillPluginLists(const RegistryStore& registry, PluginLists& lists);

}  // namespace ziv
