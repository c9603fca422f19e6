// The compile-time hook over the extension library: each plug-in line runs the
// plug-in's compile-time entry.
#pragma once

#include "plugins/plugin_hook.h"

namespace ziv {

class ExtensionLibraryHook final : public PluginHook {
 public:
  // A plug-in that cannot be loaded, has no entry or answers a failure raises ziv::Error
  // naming its library: a build that went on without it would deliver a setup that lacks
  // what the line asked for.
  bool CompileTime(const std::string& libraryPath, std::uint32_t database,
                   const std::string& firstField, const std::string& dataFolder) override;
};

}  // namespace ziv
