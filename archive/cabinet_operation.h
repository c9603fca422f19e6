// One cabinet operation (creation, listing or extraction) at a time in the process: the
// cabinet library's callbacks reach the running component through module-wide state,
// so a second operation that starts meanwhile is refused instead of mixing the two.
#pragma once

namespace ziv {

class CabinetOperationGuard {
 public:
  // Raises ziv::Error when another cabinet operation runs.
  CabinetOperationGuard();
  ~CabinetOperationGuard();
  CabinetOperationGuard(const CabinetOperationGuard&) = delete;
  CabinetOperationGuard& operator=(const CabinetOperationGuard&) = delete;
};

}  // namespace ziv
