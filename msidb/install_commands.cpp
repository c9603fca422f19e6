#include "msidb/install_commands.h"

#include <array>

#include "msidb/install_files.h"

namespace ziv {

namespace {

// Commands whose compiler is nullptr are compiled by later work; their lines already get
// row key, feature and condition, so the setup can map them.
constexpr std::array<InstallCommand, 16> kInstallCommands{{
    {"Write Registry", false, nullptr, false, false},
    {"Install Files", true, CompileInstallFiles, false, true},
    {"Edit INI File", false, nullptr, false, false},
    {"Create File Type", false, nullptr, false, false},
    {"Create Folder", false, nullptr, false, false},
    {"Advertised File Type", false, nullptr, false, false},
    {"Set Environment", false, nullptr, false, false},
    {"Delete Files", false, nullptr, false, false},
    {"Create Shortcut", false, nullptr, false, false},
    {"Advertised Shortcut", false, nullptr, false, false},
    {"Control Service", false, nullptr, false, true},
    {"Create ODBC DSN", false, nullptr, false, true},
    {"Install ODBC Driver", true, nullptr, false, true},
    {"Install Service", true, nullptr, false, true},
    {"Install Assembly", true, nullptr, false, true},
    {"Copy/Move Local Files", false, nullptr, false, false},
}};

}  // namespace

const InstallCommand* FindInstallCommand(std::string_view command) {
  for (const InstallCommand& entry : kInstallCommands) {
    if (entry.name == command) return &entry;
  }
  return nullptr;
}

}  // namespace ziv
