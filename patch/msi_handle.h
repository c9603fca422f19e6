// Ownership of one Windows Installer handle: closed when the owner goes.
#pragma once

#include <utility>

#include "libs/msi/msi.h"

namespace ziv {

class MsiHandle {
 public:
  MsiHandle() = default;
  explicit MsiHandle(MSIHANDLE handle) : handle_(handle) {}
  ~MsiHandle() { Close(); }
  MsiHandle(MsiHandle&& other) noexcept : handle_(std::exchange(other.handle_, 0)) {}
  MsiHandle& operator=(MsiHandle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, 0);
    }
    return *this;
  }
  MsiHandle(const MsiHandle&) = delete;
  MsiHandle& operator=(const MsiHandle&) = delete;

  [[nodiscard]] MSIHANDLE Get() const { return handle_; }
  // For the calls that hand a new handle out.
  MSIHANDLE* Receive() {
    Close();
    return &handle_;
  }
  void Close() {
    if (handle_ != 0) MsiCloseHandle(std::exchange(handle_, 0));
  }

 private:
  MSIHANDLE handle_ = 0;
};

}  // namespace ziv
