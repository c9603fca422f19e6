#include "libs/msidbwrap/table_schema.h"

#include <map>

#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/wrap_error.h"

namespace ziv::msidbwrap {

bool ColumnSchema::IsText() const {
  const char c = type[0] | 0x20;
  return c == 's' || c == 'l';
}

bool ColumnSchema::IsInteger() const { return (type[0] | 0x20) == 'i'; }

bool ColumnSchema::IsStream() const { return (type[0] | 0x20) == 'v'; }

int ColumnSchema::Width() const { return std::stoi(type + 1); }

std::string TableSchema::CreateStatement() const {
  std::string sql = "CREATE TABLE `" + name + "` (";
  std::string keys;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const ColumnSchema& c = columns[i];
    if (i > 0) sql += ", ";
    sql += "`" + std::string(c.name) + "` ";
    if (c.IsText()) {
      const int width = c.Width();
      sql += width == 0 ? "LONGCHAR" : "CHAR(" + std::to_string(width) + ")";
    } else if (c.IsInteger()) {
      sql += c.Width() == 2 ? "SHORT" : "LONG";
    } else {
      sql += "OBJECT";
    }
    if (!c.Nullable()) sql += " NOT NULL";
    if ((c.type[0] | 0x20) == 'l') sql += " LOCALIZABLE";
    if (c.key) keys += (keys.empty() ? "`" : ", `") + std::string(c.name) + "`";
  }
  return sql + " PRIMARY KEY " + keys + ")";
}

std::string TableSchema::InsertStatement() const {
  std::string names;
  std::string marks;
  for (const ColumnSchema& c : columns) {
    names += (names.empty() ? "`" : ", `") + std::string(c.name) + "`";
    marks += marks.empty() ? "?" : ", ?";
  }
  return "INSERT INTO `" + name + "` (" + names + ") VALUES (" + marks + ")";
}

std::size_t TableSchema::ColumnIndex(std::string_view column) const {
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (column == columns[i].name) return i;
  }
  throw WrapError(MSIDBWRAP_E_INTERNAL, "table " + name + " has no column " + std::string(column));
}

namespace {

constexpr int32_t kShortMax = 32767;
constexpr int32_t kLongMax = 2147483647;

std::vector<TableSchema> BuildSchemas() {
  std::vector<TableSchema> t;
  t.push_back({"Property",
               {{.name = "Property", .type = "s72", .key = true, .category = "Identifier",
                 .description = "Name of the property"},
                {.name = "Value", .type = "l0", .category = "Text",
                 .description = "Value of the property"}}});
  t.push_back({"Directory",
               {{.name = "Directory", .type = "s72", .key = true, .category = "Identifier",
                 .description = "Directory key; also the property that holds its path"},
                {.name = "Directory_Parent", .type = "S72", .category = "Identifier",
                 .keyTable = "Directory", .keyColumn = 1,
                 .description = "Parent directory; null for the root"},
                {.name = "DefaultDir", .type = "l255", .category = "DefaultDir",
                 .description = "Target and source names: [short|]long[:[short|]long]"}}});
  t.push_back({"Feature",
               {{.name = "Feature", .type = "s38", .key = true, .category = "Identifier",
                 .description = "Feature key"},
                {.name = "Feature_Parent", .type = "S38", .category = "Identifier",
                 .keyTable = "Feature", .keyColumn = 1, .description = "Parent feature"},
                {.name = "Title", .type = "L64", .category = "Text",
                 .description = "Short text of the feature"},
                {.name = "Description", .type = "L255", .category = "Text",
                 .description = "Longer text of the feature"},
                {.name = "Display", .type = "I2", .minValue = 0, .maxValue = kShortMax,
                 .description = "Display order; 0 hides the feature"},
                {.name = "Level", .type = "i2", .minValue = 0, .maxValue = kShortMax,
                 .description = "Install level"},
                {.name = "Directory_", .type = "S72", .category = "UpperCase",
                 .keyTable = "Directory", .keyColumn = 1,
                 .description = "Configurable directory of the feature"},
                {.name = "Attributes", .type = "i2", .minValue = 0, .maxValue = 63,
                 .description = "Feature attribute bits"}}});
  t.push_back(
      {"Component",
       {{.name = "Component", .type = "s72", .key = true, .category = "Identifier",
         .description = "Component key"},
        {.name = "ComponentId", .type = "S38", .category = "Guid",
         .description = "Component code, derived from the product and the component's content"},
        {.name = "Directory_", .type = "s72", .category = "Identifier", .keyTable = "Directory",
         .keyColumn = 1, .description = "Directory the component installs into"},
        {.name = "Attributes", .type = "i2", .minValue = 0, .maxValue = kShortMax,
         .description = "Component attribute bits"},
        {.name = "Condition", .type = "S255", .category = "Condition",
         .description = "Condition that must hold for the component to install"},
        {.name = "KeyPath", .type = "S72", .category = "Identifier", .keyTable = "File",
         .keyColumn = 1, .description = "Key path file; null makes the directory the key path"}}});
  t.push_back({"FeatureComponents",
               {{.name = "Feature_", .type = "s38", .key = true, .category = "Identifier",
                 .keyTable = "Feature", .keyColumn = 1, .description = "Feature"},
                {.name = "Component_", .type = "s72", .key = true, .category = "Identifier",
                 .keyTable = "Component", .keyColumn = 1,
                 .description = "Component of the feature"}}});
  t.push_back(
      {"File",
       {{.name = "File", .type = "s72", .key = true, .category = "Identifier",
         .description = "File key; the file reference handed back to the caller"},
        {.name = "Component_", .type = "s72", .category = "Identifier", .keyTable = "Component",
         .keyColumn = 1, .description = "Component that installs the file"},
        {.name = "FileName", .type = "l255", .category = "Filename",
         .description = "short|long name on the target"},
        {.name = "FileSize", .type = "i4", .minValue = 0, .maxValue = kLongMax,
         .description = "Size in bytes"},
        {.name = "Version", .type = "S72", .category = "Version", .keyTable = "File",
         .keyColumn = 1, .description = "Version of a versioned file"},
        {.name = "Language", .type = "S20", .category = "Language",
         .description = "Language identifiers"},
        {.name = "Attributes", .type = "I2", .minValue = 0, .maxValue = kShortMax,
         .description = "File attribute bits"},
        {.name = "Sequence", .type = "i4", .minValue = 1, .maxValue = kLongMax,
         .description = "Position on the media"}}});
  t.push_back({"Media",
               {{.name = "DiskId", .type = "i2", .key = true, .minValue = 1,
                 .maxValue = kShortMax, .description = "Disk number"},
                {.name = "LastSequence", .type = "i4", .minValue = 0, .maxValue = kLongMax,
                 .description = "Sequence of the last file on the disk"},
                {.name = "DiskPrompt", .type = "L64", .category = "Text",
                 .description = "Disk name shown when asking for the disk"},
                {.name = "Cabinet", .type = "S255", .category = "Cabinet",
                 .description = "Cabinet holding the disk's files; null: uncompressed"},
                {.name = "VolumeLabel", .type = "S32", .category = "Text",
                 .description = "Volume label"},
                {.name = "Source", .type = "S72", .category = "Property",
                 .description = "Source property"}}});
  t.push_back(
      {"Registry",
       {{.name = "Registry", .type = "s72", .key = true, .category = "Identifier",
         .description = "Registry row key"},
        {.name = "Root", .type = "i2", .minValue = -1, .maxValue = 3,
         .description = "-1 user or machine, 0 classes, 1 current user, 2 local machine, 3 users"},
        {.name = "Key", .type = "l255", .category = "RegPath", .description = "Key path"},
        {.name = "Name", .type = "L255", .category = "Formatted",
         .description = "Value name; null for the default value"},
        {.name = "Value", .type = "L0", .category = "Formatted", .description = "Value data"},
        {.name = "Component_", .type = "s72", .category = "Identifier",
         .keyTable = "Component", .keyColumn = 1, .description = "Owning component"}}});
  t.push_back(
      {"Icon",
       {{.name = "Name", .type = "s72", .key = true, .category = "Identifier",
         .description = "Icon key, with the extension of the icon's file"},
        {.name = "Data", .type = "v0", .category = "Binary", .description = "Icon file data"}}});
  t.push_back(
      {"Shortcut",
       {{.name = "Shortcut", .type = "s72", .key = true, .category = "Identifier",
         .description = "Shortcut key"},
        {.name = "Directory_", .type = "s72", .category = "Identifier", .keyTable = "Directory",
         .keyColumn = 1, .description = "Folder of the shortcut"},
        {.name = "Name", .type = "l128", .category = "Filename",
         .description = "Shortcut name without .lnk"},
        {.name = "Component_", .type = "s72", .category = "Identifier",
         .keyTable = "Component", .keyColumn = 1, .description = "Owning component"},
        {.name = "Target", .type = "s72", .category = "Shortcut",
         .description = "Feature key (advertised) or formatted target path"},
        {.name = "Arguments", .type = "S255", .category = "Formatted",
         .description = "Command-line arguments"},
        {.name = "Description", .type = "L255", .category = "Text",
         .description = "Description"},
        {.name = "Hotkey", .type = "I2", .minValue = 0, .maxValue = kShortMax,
         .description = "Hot key"},
        {.name = "Icon_", .type = "S72", .category = "Identifier", .keyTable = "Icon",
         .keyColumn = 1, .description = "Icon"},
        {.name = "IconIndex", .type = "I2", .minValue = -32767, .maxValue = kShortMax,
         .description = "Icon index"},
        {.name = "ShowCmd", .type = "I2", .set = "1;3;7",
         .description = "1 normal, 3 maximized, 7 minimized"},
        {.name = "WkDir", .type = "S72", .category = "Identifier",
         .description = "Property or directory holding the working folder"}}});
  t.push_back(
      {"ProgId",
       {{.name = "ProgId", .type = "s255", .key = true, .category = "Text",
         .description = "Program identifier"},
        {.name = "ProgId_Parent", .type = "S255", .category = "Text", .keyTable = "ProgId",
         .keyColumn = 1, .description = "Parent program identifier"},
        {.name = "Class_", .type = "S38", .category = "Guid", .keyTable = "Class",
         .keyColumn = 1, .description = "Class"},
        {.name = "Description", .type = "L255", .category = "Text",
         .description = "Description"},
        {.name = "Icon_", .type = "S72", .category = "Identifier", .keyTable = "Icon",
         .keyColumn = 1, .description = "Icon"},
        {.name = "IconIndex", .type = "I2", .minValue = -32767, .maxValue = kShortMax,
         .description = "Icon index"}}});
  t.push_back(
      {"Extension",
       {{.name = "Extension", .type = "s255", .key = true, .category = "Text",
         .description = "Extension without the dot"},
        {.name = "Component_", .type = "s72", .key = true, .category = "Identifier",
         .keyTable = "Component", .keyColumn = 1,
         .description = "Component whose key path file serves the extension"},
        {.name = "ProgId_", .type = "S255", .category = "Text", .keyTable = "ProgId",
         .keyColumn = 1, .description = "Program identifier"},
        {.name = "MIME_", .type = "S64", .category = "Text", .keyTable = "MIME",
         .keyColumn = 1, .description = "Content type"},
        {.name = "Feature_", .type = "s38", .category = "Identifier", .keyTable = "Feature",
         .keyColumn = 1, .description = "Feature that advertises the extension"}}});
  t.push_back({"Verb",
               {{.name = "Extension_", .type = "s255", .key = true, .category = "Text",
                 .keyTable = "Extension", .keyColumn = 1, .description = "Extension"},
                {.name = "Verb", .type = "s32", .key = true, .category = "Text",
                 .description = "Verb"},
                {.name = "Sequence", .type = "I2", .minValue = 0, .maxValue = kShortMax,
                 .description = "Order of the verb"},
                {.name = "Command", .type = "L255", .category = "Formatted",
                 .description = "Menu text"},
                {.name = "Argument", .type = "L255", .category = "Formatted",
                 .description = "Arguments"}}});
  t.push_back({"Environment",
               {{.name = "Environment", .type = "s72", .key = true, .category = "Identifier",
                 .description = "Row key"},
                {.name = "Name", .type = "l255", .category = "Text",
                 .description = "Variable name with its action prefix (=, +, !, -, *)"},
                {.name = "Value", .type = "L255", .category = "Formatted",
                 .description = "Value; [~] stands for the existing value"},
                {.name = "Component_", .type = "s72", .category = "Identifier",
                 .keyTable = "Component", .keyColumn = 1, .description = "Owning component"}}});
  for (const char* name : {"IniFile", "RemoveIniFile"}) {
    const bool remove = std::string_view(name) == "RemoveIniFile";
    t.push_back({name,
                 {{.name = name, .type = "s72", .key = true, .category = "Identifier",
                   .description = "Row key"},
                  {.name = "FileName", .type = "l255", .category = "Filename",
                   .description = "INI file name"},
                  {.name = "DirProperty", .type = "S72", .category = "Identifier",
                   .description = "Directory or property holding the INI file's folder"},
                  {.name = "Section", .type = "l96", .category = "Formatted",
                   .description = "Section"},
                  {.name = "Key", .type = "l128", .category = "Formatted", .description = "Key"},
                  {.name = "Value", .type = remove ? "L255" : "l255", .category = "Formatted",
                   .description = "Value"},
                  {.name = "Action", .type = "i2", .set = remove ? "2;4" : "0;1;3",
                   .description = "0 add line, 1 create line, 2 remove line, 3 add tag, 4 remove tag"},
                  {.name = "Component_", .type = "s72", .category = "Identifier",
                   .keyTable = "Component", .keyColumn = 1,
                   .description = "Owning component"}}});
  }
  t.push_back({"CreateFolder",
               {{.name = "Directory_", .type = "s72", .key = true, .category = "Identifier",
                 .keyTable = "Directory", .keyColumn = 1, .description = "Folder to create"},
                {.name = "Component_", .type = "s72", .key = true, .category = "Identifier",
                 .keyTable = "Component", .keyColumn = 1,
                 .description = "Owning component"}}});
  t.push_back(
      {"MoveFile",
       {{.name = "FileKey", .type = "s72", .key = true, .category = "Identifier",
         .description = "Row key"},
        {.name = "Component_", .type = "s72", .category = "Identifier",
         .keyTable = "Component", .keyColumn = 1, .description = "Owning component"},
        {.name = "SourceName", .type = "L255", .category = "Text",
         .description = "Source file name or wildcard"},
        {.name = "DestName", .type = "L255", .category = "Filename",
         .description = "New name; null keeps the source name"},
        {.name = "SourceFolder", .type = "S72", .category = "Identifier",
         .description = "Directory or property holding the source folder"},
        {.name = "DestFolder", .type = "s72", .category = "Identifier",
         .description = "Directory or property holding the destination folder"},
        {.name = "Options", .type = "i2", .minValue = 0, .maxValue = 1,
         .description = "0 copy, 1 move"}}});
  t.push_back(
      {"RemoveFile",
       {{.name = "FileKey", .type = "s72", .key = true, .category = "Identifier",
         .description = "Row key"},
        {.name = "Component_", .type = "s72", .category = "Identifier",
         .keyTable = "Component", .keyColumn = 1, .description = "Owning component"},
        {.name = "FileName", .type = "L255", .category = "WildCardFilename",
         .description = "File name or wildcard; null removes the folder"},
        {.name = "DirProperty", .type = "s72", .category = "Identifier",
         .description = "Directory or property holding the folder"},
        {.name = "InstallMode", .type = "i2", .set = "1;2;3",
         .description = "1 on install, 2 on removal, 3 both"}}});
  t.push_back(
      {"ServiceInstall",
       {{.name = "ServiceInstall", .type = "s72", .key = true, .category = "Identifier",
         .description = "Row key"},
        {.name = "Name", .type = "s255", .category = "Formatted", .description = "Service name"},
        {.name = "DisplayName", .type = "L255", .category = "Formatted",
         .description = "Display name"},
        {.name = "ServiceType", .type = "i4", .minValue = 0, .maxValue = kLongMax,
         .description = "16 own process, 32 shared process, +256 interactive"},
        {.name = "StartType", .type = "i4", .minValue = 0, .maxValue = 4,
         .description = "2 automatic, 3 on demand, 4 disabled"},
        {.name = "ErrorControl", .type = "i4", .minValue = 0, .maxValue = kLongMax,
         .description = "0 ignore, 1 normal, 3 critical, +32768 vital"},
        {.name = "LoadOrderGroup", .type = "S255", .category = "Formatted",
         .description = "Load order group"},
        {.name = "Dependencies", .type = "S255", .category = "Formatted",
         .description = "Services or groups that must start first, [~] separated"},
        {.name = "StartName", .type = "S255", .category = "Formatted",
         .description = "Account"},
        {.name = "Password", .type = "S255", .category = "Formatted",
         .description = "Account password"},
        {.name = "Arguments", .type = "S255", .category = "Formatted",
         .description = "Arguments"},
        {.name = "Component_", .type = "s72", .category = "Identifier",
         .keyTable = "Component", .keyColumn = 1,
         .description = "Component whose key path is the service program"},
        {.name = "Description", .type = "L255", .category = "Formatted",
         .description = "Description"}}});
  t.push_back(
      {"ServiceControl",
       {{.name = "ServiceControl", .type = "s72", .key = true, .category = "Identifier",
         .description = "Row key"},
        {.name = "Name", .type = "l255", .category = "Formatted", .description = "Service name"},
        {.name = "Event", .type = "i2", .minValue = 0, .maxValue = 187,
         .description = "Event bits: 1/2/8 start/stop/delete on install, 16/32/128 on removal"},
        {.name = "Arguments", .type = "L255", .category = "Formatted",
         .description = "Start arguments"},
        {.name = "Wait", .type = "I2", .minValue = 0, .maxValue = 1,
         .description = "1 waits for the service"},
        {.name = "Component_", .type = "s72", .category = "Identifier",
         .keyTable = "Component", .keyColumn = 1, .description = "Owning component"}}});
  t.push_back(
      {"ODBCDriver",
       {{.name = "Driver", .type = "s72", .key = true, .category = "Identifier",
         .description = "Row key"},
        {.name = "Component_", .type = "s72", .category = "Identifier",
         .keyTable = "Component", .keyColumn = 1, .description = "Owning component"},
        {.name = "Description", .type = "s255", .category = "Text",
         .description = "Driver description"},
        {.name = "File_", .type = "s72", .category = "Identifier", .keyTable = "File",
         .keyColumn = 1, .description = "Driver file"},
        {.name = "File_Setup", .type = "S72", .category = "Identifier", .keyTable = "File",
         .keyColumn = 1, .description = "Setup file"}}});
  t.push_back({"ODBCAttribute",
               {{.name = "Driver_", .type = "s72", .key = true, .category = "Identifier",
                 .keyTable = "ODBCDriver", .keyColumn = 1, .description = "Driver"},
                {.name = "Attribute", .type = "s40", .key = true, .category = "Text",
                 .description = "Attribute name"},
                {.name = "Value", .type = "L255", .category = "Text",
                 .description = "Attribute value"}}});
  t.push_back(
      {"ODBCDataSource",
       {{.name = "DataSource", .type = "s72", .key = true, .category = "Identifier",
         .description = "Row key"},
        {.name = "Component_", .type = "s72", .category = "Identifier",
         .keyTable = "Component", .keyColumn = 1, .description = "Owning component"},
        {.name = "Description", .type = "s255", .category = "Text",
         .description = "Data source name"},
        {.name = "DriverDescription", .type = "s255", .category = "Text",
         .description = "Driver description"},
        {.name = "Registration", .type = "i2", .minValue = 0, .maxValue = 1,
         .description = "0 per machine, 1 per user"}}});
  t.push_back({"ODBCSourceAttribute",
               {{.name = "DataSource_", .type = "s72", .key = true, .category = "Identifier",
                 .keyTable = "ODBCDataSource", .keyColumn = 1, .description = "Data source"},
                {.name = "Attribute", .type = "s32", .key = true, .category = "Text",
                 .description = "Attribute name"},
                {.name = "Value", .type = "L255", .category = "Text",
                 .description = "Attribute value"}}});
  t.push_back(
      {"MsiAssembly",
       {{.name = "Component_", .type = "s72", .key = true, .category = "Identifier",
         .keyTable = "Component", .keyColumn = 1,
         .description = "Component whose key path is the assembly"},
        {.name = "Feature_", .type = "s38", .category = "Identifier", .keyTable = "Feature",
         .keyColumn = 1, .description = "Feature"},
        {.name = "File_Manifest", .type = "S72", .category = "Identifier",
         .keyTable = "File", .keyColumn = 1, .description = "Manifest file"},
        {.name = "File_Application", .type = "S72", .category = "Identifier",
         .keyTable = "File", .keyColumn = 1,
         .description = "File of the application of a private assembly; null: global"},
        {.name = "Attributes", .type = "I2", .set = "0;1",
         .description = "0 .NET assembly, 1 Win32 assembly"}}});
  t.push_back({"MsiAssemblyName",
               {{.name = "Component_", .type = "s72", .key = true, .category = "Identifier",
                 .keyTable = "Component", .keyColumn = 1, .description = "Assembly component"},
                {.name = "Name", .type = "s255", .key = true, .category = "Text",
                 .description = "Name of the identity attribute"},
                {.name = "Value", .type = "s255", .category = "Text",
                 .description = "Value of the identity attribute"}}});
  t.push_back({"SelfReg",
               {{.name = "File_", .type = "s72", .key = true, .category = "Identifier",
                 .keyTable = "File", .keyColumn = 1, .description = "Self-registering file"},
                {.name = "Cost", .type = "I2", .minValue = 0, .maxValue = kShortMax,
                 .description = "Registration cost"}}});
  t.push_back({"Binary",
               {{.name = "Name", .type = "s72", .key = true, .category = "Identifier",
                 .description = "Binary key"},
                {.name = "Data", .type = "v0", .category = "Binary",
                 .description = "Binary data"}}});
  t.push_back({"Error",
               {{.name = "Error", .type = "i2", .key = true, .minValue = 0,
                 .maxValue = kShortMax, .description = "Error number"},
                {.name = "Message", .type = "L0", .category = "Template",
                 .description = "Message template"}}});
  t.push_back({"ActionText",
               {{.name = "Action", .type = "s72", .key = true, .category = "Identifier",
                 .description = "Action"},
                {.name = "Description", .type = "L64", .category = "Text",
                 .description = "Progress text"},
                {.name = "Template", .type = "L128", .category = "Template",
                 .description = "Progress detail template"}}});
  for (const char* name : {"InstallExecuteSequence", "InstallUISequence",
                           "AdminExecuteSequence", "AdminUISequence", "AdvtExecuteSequence"}) {
    t.push_back({name,
                 {{.name = "Action", .type = "s72", .key = true, .category = "Identifier",
                   .description = "Action"},
                  {.name = "Condition", .type = "S255", .category = "Condition",
                   .description = "Condition of the action"},
                  {.name = "Sequence", .type = "I2", .minValue = -4, .maxValue = kShortMax,
                   .description = "Position of the action"}}});
  }
  return t;
}

}  // namespace

const std::vector<TableSchema>& AllSchemas() {
  static const std::vector<TableSchema> schemas = BuildSchemas();
  return schemas;
}

const TableSchema& Schema(std::string_view table) {
  static const std::map<std::string, const TableSchema*, std::less<>> byName = [] {
    std::map<std::string, const TableSchema*, std::less<>> m;
    for (const TableSchema& s : AllSchemas()) m.emplace(s.name, &s);
    return m;
  }();
  auto it = byName.find(table);
  if (it == byName.end()) {
    throw WrapError(MSIDBWRAP_E_NOT_FOUND, "unknown table " + std::string(table));
  }
  return *it->second;
}

const TableSchema& ValidationSchema() {
  static const TableSchema schema{
      "_Validation",
      {{.name = "Table", .type = "s32", .key = true},
       {.name = "Column", .type = "s32", .key = true},
       {.name = "Nullable", .type = "s4"},
       {.name = "MinValue", .type = "I4"},
       {.name = "MaxValue", .type = "I4"},
       {.name = "KeyTable", .type = "S255"},
       {.name = "KeyColumn", .type = "I2"},
       {.name = "Category", .type = "S32"},
       {.name = "Set", .type = "S255"},
       {.name = "Description", .type = "S255"}}};
  return schema;
}

}  // namespace ziv::msidbwrap
