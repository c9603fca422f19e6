// What the C boundary hands to the rows of a call, its texts already UTF-8: the checked
// context of an action, and the descriptions of files, services and assemblies.
#pragma once

#include <cstdint>
#include <string>

namespace ziv::msidbwrap {

// The feature, condition and component attributes of one action (a checked ActionContext).
struct LineContext {
  std::string feature;
  std::string condition;
  uint32_t attributes = 0;
};

// One payload file: where it comes from below the source root and where it goes.
struct FileRequest {
  uint32_t diskId = 1;
  std::string sourcePath;
  std::string destinationFolder;  // empty: the root of the target (global assemblies)
  uint64_t size = 0;
  std::string version;
  std::string language;  // decimal language id, empty for none
  std::string targetName;
  uint32_t attributes = 0;
};

struct ServiceRequest {
  std::string name, displayName;
  uint32_t serviceType = 0, startType = 0, errorControl = 0;
  std::string loadOrderGroup, dependencies, startName, password, arguments, description;
};

struct AssemblyIdentity {
  std::string name, version, publicKeyToken, culture, fileVersion;
};

}  // namespace ziv::msidbwrap
