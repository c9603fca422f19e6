// Adding a module's rows to the database's tables: new rows are added, equal rows are
// kept once, a key with other values is a conflict.
#pragma once

#include <functional>
#include <string>

#include "libs/mergemod/msi_access.h"

namespace ziv::mergemod {

// Changes a module row before it is merged (the File table's sequence numbers).
using RowRewrite = std::function<void(const TableSchema& schema, Row& row)>;

// Raises MergeError naming the table and key of the first conflicting row.
void MergeTable(Database& database, Database& module, const std::string& table,
                const RowRewrite& rewrite);

// Adds the module's _Validation rows for the merged tables that the database lacks.
void MergeValidation(Database& database, Database& module, const std::vector<std::string>& tables);

}  // namespace ziv::mergemod
