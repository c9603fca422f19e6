#include "msidb/script_walk.h"

namespace ziv {

// The command compilers come with the install-command work; until then the walk adds
// no rows.
void ResetWalkState() {}

void WalkScript(const ScriptWalkContext&) {}

}  // namespace ziv
