// The seam through which the script walk hands a plug-in's script line to the plug-in's
// compile-time entry.
#pragma once

#include <cstdint>
#include <string>

namespace ziv {

class PluginHook {
 public:
  virtual ~PluginHook() = default;
  // Runs the compile-time entry of the plug-in library for one line (always inside a
  // build); answers the needs-media flag the plug-in left, which starts cleared.
  virtual bool CompileTime(const std::string& libraryPath, std::uint32_t database,
                           const std::string& firstField, const std::string& dataFolder) = 0;
};

}  // namespace ziv
