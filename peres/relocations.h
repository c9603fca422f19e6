// Removes the base relocation table of an executable that is always loaded at
// its preferred base, so the file gets smaller and the loader has nothing to fix.
#pragma once

#include <string>

namespace ziv {

// True when the file was rewritten without its relocations. DLLs, files already
// stripped, images based below 0x400000 and anything unexpected are left
// untouched (false); a failed rewrite restores the original file. The file's
// last-write time is kept.
bool StripRelocations(const std::string& path);

}  // namespace ziv
