// The rows of the install commands, each defined in its command's own unit.
#pragma once

#include "msidb/install_command.h"

namespace ziv {

// Each row is defined in its own command's unit, and the command table takes every row's address,
// so a row declared here must be defined somewhere or the program fails to link.
extern const InstallCommand kWriteRegistryCommand;
// Defined in install_files.cpp with kNeedsMedia, kAbortCheckAfter and CompileInstallFiles.
extern const InstallCommand kInstallFilesCommand;
extern const InstallCommand kEditIniFileCommand;
extern const InstallCommand kCreateFileTypeCommand;
extern const InstallCommand kCreateFolderCommand;
extern const InstallCommand kAdvertisedFileTypeCommand;
extern const InstallCommand kSetEnvironmentCommand;
extern const InstallCommand kDeleteFilesCommand;
extern const InstallCommand kCreateShortcutCommand;
extern const InstallCommand kAdvertisedShortcutCommand;
extern const InstallCommand kControlServiceCommand;
extern const InstallCommand kCreateOdbcDsnCommand;
// Defined in install_odbc_driver.cpp with the same two flags as Install Files.
extern const InstallCommand kInstallOdbcDriverCommand;
extern const InstallCommand kInstallServiceCommand;
extern const InstallCommand kInstallAssemblyCommand;
extern const InstallCommand kCopyMoveLocalFilesCommand;

}  // namespace ziv
