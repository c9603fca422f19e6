// Install commands whose database content is not compiled yet. Their lines still get a
// row key, feature and condition (and a media folder where they need one), so the setup
// can map them; each row moves to its command's own unit when its compiler is written.
#pragma once

#include "msidb/install_command.h"

namespace ziv {

extern const InstallCommand kWriteRegistryCommand;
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
extern const InstallCommand kInstallOdbcDriverCommand;
extern const InstallCommand kInstallServiceCommand;
extern const InstallCommand kInstallAssemblyCommand;
extern const InstallCommand kCopyMoveLocalFilesCommand;

}  // namespace ziv
