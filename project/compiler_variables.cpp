/*
 * Parses the comma text of compiler variables into name/value pairs and replaces #NAME# markers in
 * script text with their values. The string_view overloads parse the comma text again on each call
 * that finds a '#'. The vector overloads reuse one parsed list. Both kinds go through the same
 * replacement loop.
 */
#include "project/compiler_variables.h"

#include "project/delimited_text.h"
#include "project/text_primitives.h"

namespace ziv {

std::vector<CompilerVariable> ParseCompilerVariables(std::string_view variables) {
  std::vector<CompilerVariable> result;
  for (std::string& entry : SplitCommaText(variables)) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos) {
      result.push_back({std::string(), std::move(entry)});
    } else {
      // Splits at the first '=' only: "A=B=C" gives name "A" and value "B=C".
      result.push_back({entry.substr(0, equals), entry.substr(equals + 1)});
    }
  }
  return result;
}

std::string ReplaceLineBreaks(std::string_view text) {
  return ReplaceText(text, "$NEWLINE$", "\r\n", true, true);
}

std::string Substitute(std::string_view text, const std::vector<CompilerVariable>& variables) {
  if (text.find('#') == std::string_view::npos) return std::string(text);
  std::string result(text);
  // Entries apply in list order, so with "A=1,A=2" the first replaces every #A# and the second
  // finds none left; "#a#-#B#" with "A=1,B=2" becomes "1-2".
  for (const CompilerVariable& variable : variables) {
    // Cheap pre-check: most lines hold no marker once earlier entries are replaced.
    if (result.find('#') == std::string::npos) break;
    result = ReplaceText(result, "#" + variable.name + "#", variable.value, true, true);
  }
  if (result.find('#') != std::string::npos && result != text) {
    result = ReplaceLineBreaks(result);
  }
  return result;
}

std::string Substitute(std::string_view text, std::string_view variables) {
  if (text.find('#') == std::string_view::npos) return std::string(text);
  return Substitute(text, ParseCompilerVariables(variables));
}

void SubstituteInPlace(std::string& field, std::string_view variables) {
  field = Substitute(field, variables);
}

std::string VariableValue(std::string_view name, std::string_view variables) {
  return Substitute("#" + std::string(name) + "#", variables);
}

std::string VariableValue(std::string_view name, const std::vector<CompilerVariable>& variables) {
  return Substitute("#" + std::string(name) + "#", variables);
}

std::string DelimitedName(std::string_view text) {
  // Examples: "#A#" gives "A"; "#A#B#" gives empty because its second '#' is not the last
  // character; "##" gives empty.
  if (text.size() < 2 || text.front() != '#') return std::string();
  const std::size_t second = text.find('#', 1);
  if (second != text.size() - 1) return std::string();
  return std::string(text.substr(1, text.size() - 2));
}

}  // namespace ziv
