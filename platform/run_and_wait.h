// Starting a helper program the way the shell starts a document's program: its
// parameters come as one Windows command line, no window, and the caller may wait.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ziv {

// Splits a command line by the Windows rules: blanks separate, double quotes group,
// backslashes are literal except before a double quote, where 2n of them stand for n
// and 2n + 1 for n and a literal quote; "" inside a quoted part is one quote.
std::vector<std::string> SplitWindowsCommandLine(std::string_view commandLine);

// Runs program with the parameters, waits for it and returns its exit code (128 + the
// signal's number when a signal ended it). A program that cannot be started gives 0.
// show has no effect: nothing here opens a window, and the program's output is dropped.
int RunAndWait(const std::string& program, std::string_view parameters, bool show);

}  // namespace ziv
