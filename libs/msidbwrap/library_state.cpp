/*
 * Hands out the one LibraryState, built on first use and shared afterwards.
 */
#include "libs/msidbwrap/library_state.h"

namespace ziv::msidbwrap {

LibraryState& TheLibraryState() {
  static LibraryState state;
  return state;
}

}  // namespace ziv::msidbwrap
