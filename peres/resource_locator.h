// Finds where a resource's bytes lie in a 32-bit executable file, checking the
// headers on the way, for the in-place version update.
#pragma once

#include <cstdint>
#include <string>

#include "platform/error.h"
#include "peres/byte_source.h"

namespace ziv {

// Raised with "Resource update error: " and the reason.
class ResourceUpdateError : public Error {
 public:
  explicit ResourceUpdateError(const std::string& reason)
      : Error("Resource update error: " + reason) {}
};

struct LocatedResource {
  uint64_t fileOffset = 0;
  uint32_t size = 0;
};

// The first language of resource (type, name), both identifiers. Failed header
// and directory checks raise ResourceUpdateError; reads past the end of the file
// raise EFileError.
LocatedResource LocateResource(ByteSource& file, uint16_t type, uint16_t name);

}  // namespace ziv
