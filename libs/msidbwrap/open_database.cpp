// Lending the open libmsi database to a caller's own statements.
#include <mutex>

#include "libs/msidbwrap/library_state.h"
#include "libs/msidbwrap/msidbwrap_open_database.h"

// Under the library mutex, finds the handle's package; an unknown handle gives null and leaves
// *codepage unwritten. The lock ends on return, so the pointer holds only while the handle stays
// open.
extern "C" LibmsiDatabase* MSIDBWrap_BorrowOpenDatabase(uint32_t database, int32_t* codepage) {
  using ziv::msidbwrap::LibraryState;
  LibraryState& library = ziv::msidbwrap::TheLibraryState();
  std::lock_guard<std::recursive_mutex> lock(library.mutex);
  const auto it = library.packages.find(database);
  if (it == library.packages.end()) return nullptr;
  if (codepage != nullptr) *codepage = it->second->Codepage();
  return it->second->Libmsi();
}
