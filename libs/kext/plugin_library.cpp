#include "libs/kext/plugin_library.h"

#include <dlfcn.h>

namespace ziv::kext {

PluginLibrary::PluginLibrary(const std::string& path) {
  dlerror();
  // A plug-in's own symbols stay its own, so two plug-ins with equal names do not meet.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* reason = dlerror();
    error_ = reason != nullptr ? reason : "unknown reason";
  }
}

PluginLibrary::~PluginLibrary() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* PluginLibrary::Symbol(const char* name) const {
  if (handle_ == nullptr) return nullptr;
  return dlsym(handle_, name);
}

}  // namespace ziv::kext
