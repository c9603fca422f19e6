// The setup data list: the compiled script and the build's tables as the text list the
// setup engine reads from the end of the setup executable.
#pragma once

#include <string>
#include <vector>

namespace ziv {

class BuildSession;

inline constexpr const char* kListEnd = "$";

// The lines of the list, in their fixed order; lists are closed by "$". Compiles the
// project again for the script's parameters and releases that compile afterwards.
std::vector<std::string> SetupDataList(BuildSession& session);

}  // namespace ziv
