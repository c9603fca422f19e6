/*
 * Defines InstallCommand entries whose compile step does nothing, pairing each command name with
 * its flags and NoContentYet. Most entries use kNoCommandFlags. The service-control and ODBC DSN
 * entries add kAbortCheckAfter, and the driver, service and assembly installs combine that flag
 * with kNeedsMedia.
 */
#include "msidb/commands_without_content.h"

namespace ziv {

namespace {

// The common steps have given the line its feature and context; there is nothing more.
void NoContentYet(LineCompilation& /*line*/) {}

}  // namespace

// Every entry shares the same no-op, so a line of these commands gets only what the common steps
// give it.
constinit const InstallCommand kWriteRegistryCommand{"Write Registry", kNoCommandFlags, NoContentYet};
constinit const InstallCommand kEditIniFileCommand{"Edit INI File", kNoCommandFlags, NoContentYet};
constinit const InstallCommand kCreateFileTypeCommand{"Create File Type", kNoCommandFlags, NoContentYet};
constinit const InstallCommand kCreateFolderCommand{"Create Folder", kNoCommandFlags, NoContentYet};
constinit const InstallCommand kAdvertisedFileTypeCommand{"Advertised File Type", kNoCommandFlags,
                                                          NoContentYet};
constinit const InstallCommand kSetEnvironmentCommand{"Set Environment", kNoCommandFlags, NoContentYet};
constinit const InstallCommand kDeleteFilesCommand{"Delete Files", kNoCommandFlags, NoContentYet};
constinit const InstallCommand kCreateShortcutCommand{"Create Shortcut", kNoCommandFlags, NoContentYet};
constinit const InstallCommand kAdvertisedShortcutCommand{"Advertised Shortcut", kNoCommandFlags,
                                                          NoContentYet};
// kAbortCheckAfter is the only flag on these two entries.
constinit const InstallCommand kControlServiceCommand{"Control Service", kAbortCheckAfter, NoContentYet};
constinit const InstallCommand kCreateOdbcDsnCommand{"Create ODBC DSN", kAbortCheckAfter, NoContentYet};
// The flags are combined with a bitwise or. These three entries are the ones given kNeedsMedia, so
// their lines get a media folder.
constinit const InstallCommand kInstallOdbcDriverCommand{"Install ODBC Driver",
                                                         kNeedsMedia | kAbortCheckAfter, NoContentYet};
constinit const InstallCommand kInstallServiceCommand{"Install Service", kNeedsMedia | kAbortCheckAfter,
                                                      NoContentYet};
constinit const InstallCommand kInstallAssemblyCommand{"Install Assembly", kNeedsMedia | kAbortCheckAfter,
                                                       NoContentYet};
constinit const InstallCommand kCopyMoveLocalFilesCommand{"Copy/Move Local Files", kNoCommandFlags,
                                                          NoContentYet};

}  // namespace ziv
