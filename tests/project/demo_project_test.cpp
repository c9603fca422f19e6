// The sample project in examples/demo loads, compiles and gives every line its fields.
#include <gtest/gtest.h>

#include "project/compile_pass.h"
#include "project/field_lookup.h"
#include "project/project_loader.h"
#include "project/row_keys.h"

namespace ziv {
namespace {

constexpr const char* kDemoProject = ZIV_SOURCE_DIR "/examples/demo/demo.mpr";

TEST(DemoProjectTest, LoadsAndCompilesWithEveryFieldInPlace) {
  ProjectData project;
  LoadRequest request{kDemoProject, "", "", "", ZIV_PROGRAM_DIR "/"};
  LoadProject(project, request);
  EXPECT_EQ(project.settings.productName, "Demo App");
  EXPECT_EQ(project.settings.buildType, 1);
  ASSERT_EQ(project.scriptCommands.Count(), 26);
  EXPECT_EQ(project.mergeModules.Lines(), std::vector<std::string>{"modules\\DemoTools.msm"});

  const FieldLookup fields(project.compiledParams);
  const auto field = [&](int line, int k) { return fields.Field(project.scriptKeys.At(line), k); };
  EXPECT_EQ(field(3, 1), "files\\*.*");
  EXPECT_EQ(field(3, 2), "TRUE|*.tmp;*.bak");
  EXPECT_EQ(field(5, 1), "media:Built with the sample's command plug-in");
  EXPECT_EQ(field(6, 1), "Software\\Demo Corp\\Demo App");
  // Single-executable build: the uncompressed branch becomes comments.
  EXPECT_EQ(project.scriptCommands.At(9), "Comment");
  EXPECT_EQ(project.scriptCommands.At(11), "Write Registry");
  EXPECT_EQ(field(11, 4), "Packed");

  // Every command with a row key has all the fields its key is made of.
  RowKeyRegistry registry;
  for (int i = 0; i < project.scriptCommands.Count(); ++i) registry.Generate(project, fields, i);
  const std::vector<std::string> entries = registry.Entries();
  // Install files, folder, three registry values, shortcut, then one line of every
  // other install command.
  ASSERT_EQ(entries.size(), 2u * 18u);
  EXPECT_EQ(entries[0].substr(0, 2), "IF");
  EXPECT_EQ(entries[1], "3");
  EXPECT_EQ(entries[10].substr(0, 2), "CS");
  const std::vector<std::string> laterKinds{"SE", "EI", "FT", "AT", "AS", "CL",
                                            "DF", "IS", "SC", "OD", "OS", "IA"};
  for (std::size_t i = 0; i < laterKinds.size(); ++i) {
    EXPECT_EQ(entries[2 * (6 + i)].substr(0, 2), laterKinds[i]);
    EXPECT_EQ(entries[2 * (6 + i) + 1], std::to_string(14 + i));
  }
  ReleaseProject(project);

  request.compilerVariables = "\"DEMOROOT=/work/demo/\"";
  LoadProject(project, request);
  EXPECT_EQ(FieldValue(project.compiledParams, project.scriptKeys.At(3), 1),
            "/work/demo/files\\*.*");
  ReleaseProject(project);
}

}  // namespace
}  // namespace ziv
