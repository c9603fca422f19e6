// "Write Registry": one registry value whose key, name and value are install-time values.
#include <array>

#include "msidb/choice_fields.h"
#include "msidb/install_commands.h"
#include "msidb/line_compilation.h"
#include "msidb/wrapper_result.h"
#include "project/booleans.h"

namespace ziv {

namespace {

constexpr const char* kUnableToCompile = "Unable to compile MSI action set registry entry";

// Field 2 choices in the authoring tool's order: classes, current user, local machine,
// users, and the root that follows the installation's scope.
constexpr std::array<std::uint32_t, 5> kRootCodes{
    MSIDBWRAP_ROOT_CLASSES, MSIDBWRAP_ROOT_CURRENT_USER, MSIDBWRAP_ROOT_LOCAL_MACHINE,
    MSIDBWRAP_ROOT_USERS, MSIDBWRAP_ROOT_USER_OR_MACHINE};

struct KindAndListMode {
  std::uint32_t kind = MSIDBWRAP_VALUE_DEFAULT;
  std::uint32_t listMode = MSIDBWRAP_LIST_REPLACE;
};

// A forced string (field 6) wins over any keyword; otherwise field 7 is matched exactly, letter
// case included, so "append" falls to the default kind with list mode replace.
KindAndListMode KindOf(bool forceString, const std::string& keyword) {
  // Brace-initializing with one value leaves listMode at its default, replace; only APPEND and
  // PREPEND set another mode.
  if (forceString) return {MSIDBWRAP_VALUE_STRING};
  if (keyword == "APPEND") return {MSIDBWRAP_VALUE_MULTI, MSIDBWRAP_LIST_APPEND};
  if (keyword == "PREPEND") return {MSIDBWRAP_VALUE_MULTI, MSIDBWRAP_LIST_PREPEND};
  if (keyword == "EXPANDSTRING") return {MSIDBWRAP_VALUE_EXPAND};
  if (keyword == "BINARY") return {MSIDBWRAP_VALUE_BINARY};
  return {};
}

void CompileWriteRegistry(LineCompilation& line) {
  // The field 2 choice selects a root in kRootCodes' order, so the fifth choice gives the root
  // that follows the installation's scope.
  const std::uint32_t root = ChoiceCode(line, 2, kRootCodes);
  const KindAndListMode kind = KindOf(TextToBool(line.Field(6)), line.Field(7));
  const std::string key = line.Placeholder(1);
  const std::string name = line.Placeholder(2);
  const std::string data = line.Placeholder(3);
  // value holds data's character pointer, and data lives until the function returns, so the
  // pointer stays valid through the wrapper call.
  const RegistryValue value{kind.kind, data.c_str()};
  CheckWrapperResult(MSIDBWrap_SetRegistryEntryValue(&line.Action(), root, key.c_str(),
                                                     name.c_str(), &value, 0, kind.listMode),
                     kUnableToCompile);
}

}  // namespace

constinit const InstallCommand kWriteRegistryCommand{"Write Registry", kNoCommandFlags,
                                                     CompileWriteRegistry};

}  // namespace ziv
