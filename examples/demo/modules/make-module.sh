#!/usr/bin/env bash
# Builds the sample's merge module DemoTools.msm with msitools (msibuild) and gcab:
# two files in "Demo Tools" below the program files folder, each in a component of its
# own, and a custom action that sets TOOLS_MERGED right after CostFinalize.
# Usage: make-module.sh [output.msm] (default: DemoTools.msm beside this script)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="${1:-$here/DemoTools.msm}"
id="DemoTools.5E0C7A21_94B3_4D6F_A1E8_3B2C9D0F7A64"
suffix="5E0C7A21_94B3_4D6F_A1E8_3B2C9D0F7A64"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Cabinet members are named by their File keys.
printf 'Demo Tools: the sample merge module\r\n' > "$work/ToolsReadme.$suffix"
printf '@echo Demo Tools\r\n' > "$work/ToolsCmd.$suffix"
(cd "$work" && gcab -c -n -z MergeModule.CAB "ToolsReadme.$suffix" "ToolsCmd.$suffix")

rm -f "$out"
msibuild "$out" \
  -q "CREATE TABLE \`ModuleSignature\` (\`ModuleID\` CHAR(72) NOT NULL, \`Language\` SHORT NOT NULL, \`Version\` CHAR(32) NOT NULL PRIMARY KEY \`ModuleID\`, \`Language\`)" \
  -q "INSERT INTO \`ModuleSignature\` (\`ModuleID\`, \`Language\`, \`Version\`) VALUES ('$id', 0, '1.0.0')" \
  -q "CREATE TABLE \`ModuleComponents\` (\`Component\` CHAR(72) NOT NULL, \`ModuleID\` CHAR(72) NOT NULL, \`Language\` SHORT NOT NULL PRIMARY KEY \`Component\`, \`ModuleID\`, \`Language\`)" \
  -q "INSERT INTO \`ModuleComponents\` (\`Component\`, \`ModuleID\`, \`Language\`) VALUES ('ToolsDocs.$suffix', '$id', 0)" \
  -q "INSERT INTO \`ModuleComponents\` (\`Component\`, \`ModuleID\`, \`Language\`) VALUES ('ToolsCmd.$suffix', '$id', 0)" \
  -q "CREATE TABLE \`Directory\` (\`Directory\` CHAR(72) NOT NULL, \`Directory_Parent\` CHAR(72), \`DefaultDir\` CHAR(255) NOT NULL LOCALIZABLE PRIMARY KEY \`Directory\`)" \
  -q "INSERT INTO \`Directory\` (\`Directory\`, \`DefaultDir\`) VALUES ('TARGETDIR', 'SourceDir')" \
  -q "INSERT INTO \`Directory\` (\`Directory\`, \`Directory_Parent\`, \`DefaultDir\`) VALUES ('ProgramFilesFolder', 'TARGETDIR', 'PFiles')" \
  -q "INSERT INTO \`Directory\` (\`Directory\`, \`Directory_Parent\`, \`DefaultDir\`) VALUES ('ToolsDir.$suffix', 'ProgramFilesFolder', 'DEMOTO~1|Demo Tools')" \
  -q "CREATE TABLE \`Component\` (\`Component\` CHAR(72) NOT NULL, \`ComponentId\` CHAR(38), \`Directory_\` CHAR(72) NOT NULL, \`Attributes\` SHORT NOT NULL, \`Condition\` CHAR(255), \`KeyPath\` CHAR(72) PRIMARY KEY \`Component\`)" \
  -q "INSERT INTO \`Component\` (\`Component\`, \`ComponentId\`, \`Directory_\`, \`Attributes\`, \`KeyPath\`) VALUES ('ToolsDocs.$suffix', '{1C7E5A90-3B2D-4F61-9E84-A0D2C6B8F135}', 'ToolsDir.$suffix', 0, 'ToolsReadme.$suffix')" \
  -q "INSERT INTO \`Component\` (\`Component\`, \`ComponentId\`, \`Directory_\`, \`Attributes\`, \`KeyPath\`) VALUES ('ToolsCmd.$suffix', '{2D8F6BA1-4C3E-4072-AF95-B1E3D7C9A246}', 'ToolsDir.$suffix', 0, 'ToolsCmd.$suffix')" \
  -q "CREATE TABLE \`File\` (\`File\` CHAR(72) NOT NULL, \`Component_\` CHAR(72) NOT NULL, \`FileName\` CHAR(255) NOT NULL LOCALIZABLE, \`FileSize\` LONG NOT NULL, \`Version\` CHAR(72), \`Language\` CHAR(20), \`Attributes\` SHORT, \`Sequence\` LONG NOT NULL PRIMARY KEY \`File\`)" \
  -q "INSERT INTO \`File\` (\`File\`, \`Component_\`, \`FileName\`, \`FileSize\`, \`Attributes\`, \`Sequence\`) VALUES ('ToolsReadme.$suffix', 'ToolsDocs.$suffix', 'README.TXT|readme.txt', $(stat -c %s "$work/ToolsReadme.$suffix"), 16384, 1)" \
  -q "INSERT INTO \`File\` (\`File\`, \`Component_\`, \`FileName\`, \`FileSize\`, \`Attributes\`, \`Sequence\`) VALUES ('ToolsCmd.$suffix', 'ToolsCmd.$suffix', 'TOOLS.CMD|tools.cmd', $(stat -c %s "$work/ToolsCmd.$suffix"), 16384, 2)" \
  -q "CREATE TABLE \`CustomAction\` (\`Action\` CHAR(72) NOT NULL, \`Type\` SHORT NOT NULL, \`Source\` CHAR(72), \`Target\` CHAR(255) PRIMARY KEY \`Action\`)" \
  -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('SetToolsMerged.$suffix', 51, 'TOOLS_MERGED', '1')" \
  -q "CREATE TABLE \`ModuleInstallExecuteSequence\` (\`Action\` CHAR(64) NOT NULL, \`Sequence\` SHORT, \`BaseAction\` CHAR(64), \`After\` SHORT, \`Condition\` CHAR(255) PRIMARY KEY \`Action\`)" \
  -q "INSERT INTO \`ModuleInstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('InstallFiles', 4000)" \
  -q "INSERT INTO \`ModuleInstallExecuteSequence\` (\`Action\`, \`BaseAction\`, \`After\`) VALUES ('SetToolsMerged.$suffix', 'CostFinalize', 1)" \
  -a MergeModule.CAB "$work/MergeModule.CAB"
echo "$out"
