/*
 * Looks up an install command's row by name. A fixed array points at the rows each command's unit
 * defines, and the search walks it in order, returning the first row whose name equals the text
 * exactly, or nullptr.
 */
#include <array>

#include "msidb/install_command.h"
#include "msidb/install_commands.h"

namespace ziv {

namespace {

// Order matters only if two rows share a name: the search stops at the first.
constexpr std::array kInstallCommands{
    &kWriteRegistryCommand,      &kInstallFilesCommand,   &kEditIniFileCommand,
    &kCreateFileTypeCommand,     &kCreateFolderCommand,   &kAdvertisedFileTypeCommand,
    &kSetEnvironmentCommand,     &kDeleteFilesCommand,    &kCreateShortcutCommand,
    &kAdvertisedShortcutCommand, &kControlServiceCommand, &kCreateOdbcDsnCommand,
    &kInstallOdbcDriverCommand,  &kInstallServiceCommand, &kInstallAssemblyCommand,
    &kCopyMoveLocalFilesCommand,
};

}  // namespace

const InstallCommand* FindInstallCommand(std::string_view command) {
  for (const InstallCommand* entry : kInstallCommands) {
    if (entry->name == command) return entry;
  }
  return nullptr;
}

}  // namespace ziv
