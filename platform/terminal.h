// Whether a standard stream is a terminal, and how wide it is.
#pragma once

namespace ziv {

enum class StandardStream { kOutput, kError };

bool IsTerminal(StandardStream stream);

// Columns of the terminal behind the stream; 80 when it cannot be told.
int TerminalColumns(StandardStream stream);

}  // namespace ziv
