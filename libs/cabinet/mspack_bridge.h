// libmspack's system interface laid onto the caller's FDI file callbacks, so every byte
// the decompressor reads or writes goes through the caller (scrambling, start offsets).
// The output of an extraction is the handle the caller answered: it is lent to
// libmspack under a token name and never closed by it.
#pragma once

#include <mspack.h>

#include "libs/cabinet/cabinet.h"

namespace ziv::cab {

struct FdiCallbacks {
  PFNALLOC alloc = nullptr;
  PFNFREE free = nullptr;
  PFNOPEN open = nullptr;
  PFNREAD read = nullptr;
  PFNWRITE write = nullptr;
  PFNCLOSE close = nullptr;
  PFNSEEK seek = nullptr;
};

// Must stay the first member's owner: libmspack hands back the mspack_system pointer.
struct MspackBridge {
  mspack_system system{};  // first member: libmspack passes it back to open and alloc
  FdiCallbacks callbacks;
  const char* outputToken = nullptr;
  INT_PTR outputHandle = -1;
};

void InitMspackBridge(MspackBridge& bridge, const FdiCallbacks& callbacks);

}  // namespace ziv::cab
