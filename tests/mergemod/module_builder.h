// Merge modules made by the tests, from SQL statements and payload files, either with
// msitools (msibuild, gcab) or with our own pieces (the wrapper's database, zivcab).
#pragma once

#include <gtest/gtest.h>
#include <libmsi.h>

#include <filesystem>
#include <string>
#include <vector>

#include "libs/msidbwrap/msi_database.h"
#include "run_program.h"
#include "temp_folder.h"

namespace ziv::mergetest {

// Payload of the module's cabinet: stored under the file's key.
struct CabinetFile {
  // Becomes the file's name in the cabinet folder and so its entry in the cabinet; it must match a
  // File key in the module.
  std::string key;
  std::string content;
};

struct ModuleRecipe {
  // Run in order against a new, empty module.
  std::vector<std::string> statements;
  std::vector<CabinetFile> cabinet;  // none: the module has no cabinet
};

enum class Tools { kMsitools, kOurs };

// Label for SCOPED_TRACE.
inline std::string ToolsName(Tools tools) {
  return tools == Tools::kMsitools ? "msibuild+gcab" : "wrapper+zivcab";
}

// Writes the payload files into a folder of their own and packs them.
inline std::string MakeCabinet(const std::string& work, const ModuleRecipe& recipe, Tools tools) {
  // work is joined by plain concatenation, so it must end in a separator. Files of earlier recipes
  // may remain in this folder, but only the ones listed here are packed.
  const std::string folder = work + "cab-files/";
  std::filesystem::create_directories(folder);
  std::vector<std::string> files;
  for (const CabinetFile& file : recipe.cabinet) {
    testing::WriteFile(folder + file.key, file.content);
    files.push_back(folder + file.key);
  }
  const std::string cabinet = work + "MergeModule.CAB";
  // Removed first so the packer starts from no file, even when an earlier build left a cabinet in
  // the same work folder.
  std::filesystem::remove(cabinet);
  // gcab creates the cabinet compressed and zivcab creates it with MSZIP; both take the file list
  // appended next.
  std::vector<std::string> argv =
      tools == Tools::kMsitools ? std::vector<std::string>{"gcab", "-c", "-n", "-z", cabinet}
                                : std::vector<std::string>{std::string(ZIV_PROGRAM_DIR) + "/zivcab",
                                                           "c", "-m", "mszip", cabinet};
  argv.insert(argv.end(), files.begin(), files.end());
  const ChildResult packed = testing::RunProgram(argv);
  EXPECT_EQ(packed.exitCode, 0) << packed.errors;
  return cabinet;
}

// Adds the file's bytes to the module's _Streams table under name and commits the transaction. An
// ASSERT failure returns from this helper only; BuildModule still returns the module path.
inline void AddStream(const std::string& module, const std::string& name, const std::string& file) {
  LibmsiDatabase* db =
      libmsi_database_new(module.c_str(), LIBMSI_DB_FLAGS_TRANSACT, nullptr, nullptr);
  ASSERT_NE(db, nullptr);
  LibmsiQuery* query =
      libmsi_query_new(db, "INSERT INTO `_Streams` (`Name`, `Data`) VALUES (?, ?)", nullptr);
  ASSERT_NE(query, nullptr);
  LibmsiRecord* record = libmsi_record_new(2);
  libmsi_record_set_string(record, 1, name.c_str());
  ASSERT_TRUE(libmsi_record_load_stream(record, 2, file.c_str()));
  EXPECT_TRUE(libmsi_query_execute(query, record, nullptr));
  libmsi_query_close(query, nullptr);
  g_object_unref(record);
  g_object_unref(query);
  EXPECT_TRUE(libmsi_database_commit(db, nullptr));
  g_object_unref(db);
}

// The module at work + name.
inline std::string BuildModule(const std::string& work, const std::string& name,
                               const ModuleRecipe& recipe, Tools tools) {
  // Any earlier module of that name is removed, so msibuild and MsiDatabase::Create both start
  // from no file.
  const std::string module = work + name;
  std::filesystem::remove(module);
  if (tools == Tools::kMsitools) {
    std::vector<std::string> argv{"msibuild", module};
    // Each statement goes to msibuild behind its own -q, executed in order.
    for (const std::string& statement : recipe.statements) {
      argv.push_back("-q");
      argv.push_back(statement);
    }
    const ChildResult built = testing::RunProgram(argv);
    EXPECT_EQ(built.exitCode, 0) << built.errors;
    // With an empty cabinet list the module gets no MergeModule.CAB stream, which the "no cabinet"
    // failure case depends on.
    if (!recipe.cabinet.empty()) {
      const ChildResult added = testing::RunProgram(
          {"msibuild", module, "-a", "MergeModule.CAB", MakeCabinet(work, recipe, tools)});
      EXPECT_EQ(added.exitCode, 0) << added.errors;
    }
    return module;
  }
  {
    // Scoped so db is gone before AddStream opens the same file.
    msidbwrap::MsiDatabase db = msidbwrap::MsiDatabase::Create(module);
    for (const std::string& statement : recipe.statements) db.Execute(statement);
    db.Commit();
  }
  if (!recipe.cabinet.empty())
    AddStream(module, "MergeModule.CAB", MakeCabinet(work, recipe, tools));
  return module;
}

}  // namespace ziv::mergetest
