// One load of a plug-in's shared library, unloaded when it goes.
#pragma once

#include <string>

namespace ziv::kext {

class PluginLibrary {
 public:
  // Loads the library; Loaded() is false afterwards when it could not be, and Error() says why.
  explicit PluginLibrary(const std::string& path);
  PluginLibrary(const PluginLibrary&) = delete;
  PluginLibrary& operator=(const PluginLibrary&) = delete;
  ~PluginLibrary();

  [[nodiscard]] bool Loaded() const { return handle_ != nullptr; }
  [[nodiscard]] const std::string& Error() const { return error_; }
  // The exported symbol, or null.
  [[nodiscard]] void* Symbol(const char* name) const;

 private:
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace ziv::kext
