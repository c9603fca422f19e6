/*
 * Enforces one cabinet operation at a time with an atomic flag: the guard claims it on
 * construction and releases it on destruction. A refused guard throws, so its destructor never
 * clears the holder's flag.
 */
#include "archive/cabinet_operation.h"

#include <atomic>

#include "platform/error.h"

namespace ziv {
namespace {

std::atomic<bool> running{false};

}  // namespace

CabinetOperationGuard::CabinetOperationGuard() {
  if (running.exchange(true)) {
    throw Error("A cabinet operation is already running; cabinets are made and read one at a time");
  }
}

CabinetOperationGuard::~CabinetOperationGuard() { running.store(false); }

}  // namespace ziv
