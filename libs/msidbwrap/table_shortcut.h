// The Shortcut table: regular shortcuts to a target text, and advertised ones to a feature.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "libs/msidbwrap/msi_database.h"
#include "libs/msidbwrap/table_schema.h"

namespace ziv::msidbwrap {

struct ShortcutRecord {
  std::string shortcut;
  std::string directory;
  std::string name;  // "short|long", without ".lnk"
  std::string component;
  std::string target;  // a feature key (advertised) or a formatted target path
  std::string arguments;
  std::string description;
  std::optional<int32_t> hotkey;
  std::string icon;  // empty: none
  std::optional<int32_t> iconIndex;
  std::optional<int32_t> showCmd;  // 1 normal, 3 maximized, 7 minimized
  std::string wkDir;               // a directory key

  static const TableSchema& Schema();
  Row Cells() const;
};

}  // namespace ziv::msidbwrap
