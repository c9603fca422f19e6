// What the wrapper keeps between calls that name no database handle.
//
// A database's own state lives on its handle (its Package) from creation to close. The
// calls around that have no handle to keep anything on: creation hands the handle out,
// the vel* edits and the path-edit brackets name a closed database by its path, and the
// commit constant and the test hooks name nothing. Their state is kept here, once for the
// library, behind the one lock that every call takes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "libs/msidbwrap/kept_database.h"
#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/msidbwrap_diagnostics.h"
#include "libs/msidbwrap/package.h"

namespace ziv::msidbwrap {

struct LibraryState {
  std::recursive_mutex mutex;
  // The open databases by handle; handles count up and are never reused.
  std::map<uint32_t, std::unique_ptr<Package>> packages;
  uint32_t nextHandle = 1;
  int32_t commitConst = 0;
  // The database edited by path, kept open until its edits are written.
  // Declared after the packages: at the process's exit it writes what is pending first.
  KeptDatabase kept;
  // Test hooks.
  uint32_t failCountdown = 0;
  uint32_t failCode = MSIDBWRAP_E_INJECTED;
  MSIDBWrapCallObserver observer = nullptr;
  void* observerData = nullptr;
};

LibraryState& TheLibraryState();

}  // namespace ziv::msidbwrap
