/*
 * Loads the patch wizard shared library from the program folder for one call. It resolves the
 * entry point by name, forwards the paths and flags to it and returns the entry's result. The
 * library is unloaded when the call returns, because Library closes it in its destructor. A load
 * or lookup failure raises Error through NotLoaded.
 */
#include "patch/patch_wizard.h"

#include <dlfcn.h>

#include "libs/patchwiz/patchwiz.h"
#include "platform/error.h"
#include "platform/paths.h"

namespace ziv {
namespace {

constexpr const char* kUnableToCreatePatchDatabase = "Unable to create patch database";

[[noreturn]] void NotLoaded(const std::string& reason) {
  throw Error(std::string(kUnableToCreatePatchDatabase) +
              " [the patch wizard library could not be loaded: " + reason + "]");
}

// Owns one dlopen handle. A null handle means the load failed and is not closed.
class Library {
 public:
  // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here rather than
  // during the call.
  explicit Library(const std::string& path)
      : handle_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~Library() {
    if (handle_) dlclose(handle_);
  }
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  void* Get() const { return handle_; }

 private:
  void* handle_;
};

}  // namespace

uint32_t CreatePatchPackage(const std::string& programFolder, const std::string& propertiesPath,
                            const std::string& patchPath, const std::string& logPath,
                            void* statusParent, const std::string& tempFolder,
                            bool removeTempFolder) {
  const Library library(WithTrailingSeparator(programFolder) + PATCHWIZ_LIBRARY_NAME);
  if (!library.Get()) {
    // dlerror supplies the loader's reason. When it has none, the library name is reported
    // instead.
    const char* reason = dlerror();
    NotLoaded(reason ? reason : PATCHWIZ_LIBRARY_NAME);
  }
  auto entry =
      reinterpret_cast<UiCreatePatchPackageAFunction>(dlsym(library.Get(), PATCHWIZ_ENTRY_NAME));
  // A library without the named entry raises before anything is called.
  if (!entry) NotLoaded(std::string("no entry ") + PATCHWIZ_ENTRY_NAME);
  return entry(propertiesPath.c_str(), patchPath.c_str(), logPath.c_str(), statusParent,
               tempFolder.c_str(), removeTempFolder ? 1 : 0);
}

}  // namespace ziv
