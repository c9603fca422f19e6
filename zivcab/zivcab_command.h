// zivcab's commands: c (create), l (list) and x (extract) over the cabinet components.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace ziv {

// Runs one command line (without the program name); the exit code: 0 success, 1 the
// operation failed, 2 a wrong command line.
int RunZivcab(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace ziv
