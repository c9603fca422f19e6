// Compiler variables: the comma text of NAME=VALUE entries and the substitution of
// "#NAME#" in script text, where the first entry of a name wins.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ziv {

struct CompilerVariable {
  std::string name;  // empty for an entry without '=' (it then replaces "##")
  std::string value;
};

// Splits the comma text and each entry at its first '='.
std::vector<CompilerVariable> ParseCompilerVariables(std::string_view variables);

// Every "$NEWLINE$" (letter case ignored) becomes CR LF.
std::string ReplaceLineBreaks(std::string_view text);

// Replaces "#NAME#" by the value of every entry in order, ignoring letter case. When the
// text changed and still holds a '#', its line-break tokens are expanded as well.
std::string Substitute(std::string_view text, const std::vector<CompilerVariable>& variables);
std::string Substitute(std::string_view text, std::string_view variables);
void SubstituteInPlace(std::string& field, std::string_view variables);

// The value that "#NAME#" takes (the text itself when no entry has that name).
std::string VariableValue(std::string_view name, std::string_view variables);
std::string VariableValue(std::string_view name, const std::vector<CompilerVariable>& variables);

// "NAME" for a text "#NAME#" whose only other '#' is its last character; else empty.
std::string DelimitedName(std::string_view text);

}  // namespace ziv
