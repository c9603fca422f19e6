// The merge module the tests merge: two components in two folders below TARGETDIR, two
// files, a custom action placed after a standard one and a second one after the first.
#pragma once

#include <string>

#include "module_builder.h"

namespace ziv::mergetest {

// The module's ID; kToolExe and kReadme end in the same suffix, and the merge test expects these
// exact keys in the database's File table after merging.
inline constexpr const char* kModuleId = "DemoTools.1B2C3D4E_5F60_4A7B_8C9D_0E1F2A3B4C5D";
// File key of tool.exe and KeyPath of ToolComp; it also names that file's entry in the cabinet.
inline constexpr const char* kToolExe = "ToolExe.1B2C3D4E_5F60_4A7B_8C9D_0E1F2A3B4C5D";
// File key of the readme, whose component DocComp sits in ToolsDir itself rather than BinDir.
inline constexpr const char* kReadme = "Readme.1B2C3D4E_5F60_4A7B_8C9D_0E1F2A3B4C5D";

// Built fresh on each call, so tests may change the returned recipe freely. statements[0], the
// ModuleSignature CREATE TABLE, is reused on its own by the dependency test, so it must stay
// first.
inline ModuleRecipe DemoModule() {
  ModuleRecipe recipe;
  // Statements run in order, so each CREATE TABLE precedes its INSERTs. ToolsDir's DefaultDir
  // holds a short and a long name; the test expects files under "Demo Tools/bin", and the readme,
  // named 'README~1.TXT|Read Me.txt', as "Read Me.txt". FileSize 4 and 6 match the payloads "tool"
  // and "readme". SetToolsMarker2 is inserted before its base SetToolsMarker, so the merge must
  // place it whatever the row order; the test expects CostFinalize 1000, SetToolsMarker 1001,
  // SetToolsMarker2 1002.
  recipe.statements = {
      "CREATE TABLE `ModuleSignature` (`ModuleID` CHAR(72) NOT NULL, `Language` SHORT NOT NULL, "
      "`Version` CHAR(32) NOT NULL PRIMARY KEY `ModuleID`, `Language`)",
      std::string("INSERT INTO `ModuleSignature` (`ModuleID`, `Language`, `Version`) VALUES ('") +
          kModuleId + "', 0, '1.2.0')",
      "CREATE TABLE `ModuleComponents` (`Component` CHAR(72) NOT NULL, `ModuleID` CHAR(72) NOT "
      "NULL, "
      "`Language` SHORT NOT NULL PRIMARY KEY `Component`, `ModuleID`, `Language`)",
      std::string("INSERT INTO `ModuleComponents` (`Component`, `ModuleID`, `Language`) VALUES "
                  "('ToolComp', '") +
          kModuleId + "', 0)",
      std::string("INSERT INTO `ModuleComponents` (`Component`, `ModuleID`, `Language`) VALUES "
                  "('DocComp', '") +
          kModuleId + "', 0)",
      "CREATE TABLE `Directory` (`Directory` CHAR(72) NOT NULL, `Directory_Parent` CHAR(72), "
      "`DefaultDir` CHAR(255) NOT NULL LOCALIZABLE PRIMARY KEY `Directory`)",
      "INSERT INTO `Directory` (`Directory`, `DefaultDir`) VALUES ('TARGETDIR', 'SourceDir')",
      "INSERT INTO `Directory` (`Directory`, `Directory_Parent`, `DefaultDir`) VALUES "
      "('ToolsDir', 'TARGETDIR', 'TOOLS|Demo Tools')",
      "INSERT INTO `Directory` (`Directory`, `Directory_Parent`, `DefaultDir`) VALUES "
      "('BinDir', 'ToolsDir', 'bin')",
      "CREATE TABLE `Component` (`Component` CHAR(72) NOT NULL, `ComponentId` CHAR(38), "
      "`Directory_` "
      "CHAR(72) NOT NULL, `Attributes` SHORT NOT NULL, `Condition` CHAR(255), `KeyPath` CHAR(72) "
      "PRIMARY KEY `Component`)",
      std::string("INSERT INTO `Component` (`Component`, `ComponentId`, `Directory_`, "
                  "`Attributes`, `KeyPath`) "
                  "VALUES ('ToolComp', '{7A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}', 'BinDir', 0, '") +
          kToolExe + "')",
      std::string("INSERT INTO `Component` (`Component`, `ComponentId`, `Directory_`, "
                  "`Attributes`, `KeyPath`) "
                  "VALUES ('DocComp', '{8B2C3D4E-5F60-4172-9384-A5B6C7D8E9F0}', 'ToolsDir', 0, '") +
          kReadme + "')",
      "CREATE TABLE `File` (`File` CHAR(72) NOT NULL, `Component_` CHAR(72) NOT NULL, `FileName` "
      "CHAR(255) "
      "NOT NULL LOCALIZABLE, `FileSize` LONG NOT NULL, `Version` CHAR(72), `Language` CHAR(20), "
      "`Attributes` SHORT, `Sequence` LONG NOT NULL PRIMARY KEY `File`)",
      std::string("INSERT INTO `File` (`File`, `Component_`, `FileName`, `FileSize`, `Attributes`, "
                  "`Sequence`) "
                  "VALUES ('") +
          kToolExe + "', 'ToolComp', 'tool.exe', 4, 16384, 1)",
      std::string("INSERT INTO `File` (`File`, `Component_`, `FileName`, `FileSize`, `Attributes`, "
                  "`Sequence`) "
                  "VALUES ('") +
          kReadme + "', 'DocComp', 'README~1.TXT|Read Me.txt', 6, 0, 2)",
      "CREATE TABLE `CustomAction` (`Action` CHAR(72) NOT NULL, `Type` SHORT NOT NULL, `Source` "
      "CHAR(72), "
      "`Target` CHAR(255) PRIMARY KEY `Action`)",
      "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES ('SetToolsMarker', "
      "51, "
      "'TOOLS_MARKER', '1')",
      "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) VALUES "
      "('SetToolsMarker2', 51, "
      "'TOOLS_MARKER2', '2')",
      "CREATE TABLE `ModuleInstallExecuteSequence` (`Action` CHAR(64) NOT NULL, `Sequence` SHORT, "
      "`BaseAction` CHAR(64), `After` SHORT, `Condition` CHAR(255) PRIMARY KEY `Action`)",
      "INSERT INTO `ModuleInstallExecuteSequence` (`Action`, `Sequence`) VALUES ('InstallFiles', "
      "4000)",
      "INSERT INTO `ModuleInstallExecuteSequence` (`Action`, `BaseAction`, `After`, `Condition`) "
      "VALUES "
      "('SetToolsMarker2', 'SetToolsMarker', 1, 'NOT Installed')",
      "INSERT INTO `ModuleInstallExecuteSequence` (`Action`, `BaseAction`, `After`) VALUES "
      "('SetToolsMarker', 'CostFinalize', 1)",
  };
  // Keyed by the File keys; kReadme is last, so the case that pops the last entry leaves the
  // cabinet without the readme. An empty list means no cabinet stream at all.
  recipe.cabinet = {{kToolExe, "tool"}, {kReadme, "readme"}};
  return recipe;
}

}  // namespace ziv::mergetest
