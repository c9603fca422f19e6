/*
 * Checks FillPluginLists, which reads plug-in registrations from a RegistryStore loaded from a
 * .reg file into PluginLists. PluginLists keeps its action, library, script and execute lists
 * parallel, with one entry per plug-in. Keys under HKEY_CURRENT_USER are not read, and a missing
 * file gives empty lists.
 */
#include "plugins/plugin_lists.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/registry_store.h"

#include "temp_folder.h"

namespace ziv {
namespace {

TEST(PluginListsTest, OneEntryPerRegisteredPluginWithEmptyMissingValues) {
  const std::string path = testing::FreshTestFolder() + "plugins.reg";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << "Windows Registry Editor Version 5.00\r\n\r\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvantis\\Quillmark\\2.0\\Plug-Ins\\Zipper]\r\n"
         "@=\"/opt/zipper/libzipper.so\"\r\n\"Action\"=\"Zip Files\"\r\n"
         "\"Script\"=\"zip.vel\"\r\n\"Execute\"=\"zipper.exe\"\r\n\r\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvantis\\Quillmark\\2.0\\Plug-Ins\\Bare]\r\n"
         "\"Action\"=\"zip files\"\r\n\r\n"
         "[HKEY_CURRENT_USER\\SOFTWARE\\Korvantis\\Quillmark\\2.0\\Plug-Ins\\Elsewhere]\r\n"
         "\"Action\"=\"Ignored\"\r\n";
  RegistryStore registry(path);
  registry.Load();
  PluginLists lists;
  FillPluginLists(registry, lists);

  // Zipper and Bare only; Elsewhere lies under HKEY_CURRENT_USER.
  ASSERT_EQ(lists.PlugInActions.Count(), 2);
  // Bare has no default value, Script or Execute, so its entries at index 1 are empty strings.
  EXPECT_EQ(lists.PlugInLibraries.Lines(),
            (std::vector<std::string>{"/opt/zipper/libzipper.so", ""}));
  EXPECT_EQ(lists.PlugInScripts.Lines(), (std::vector<std::string>{"zip.vel", ""}));
  EXPECT_EQ(lists.PlugInExecutes.Lines(), (std::vector<std::string>{"zipper.exe", ""}));
  // Letter case is ignored and the first registration wins.
  EXPECT_EQ(lists.FindAction("ZIP FILES"), 0);
  EXPECT_FALSE(lists.IsPluginCommand("Ignored"));
}

TEST(PluginListsTest, MissingRegistrationKeyGivesEmptyLists) {
  RegistryStore registry(testing::FreshTestFolder() + "missing.reg");
  registry.Load();
  PluginLists lists;
  FillPluginLists(registry, lists);
  EXPECT_TRUE(lists.PlugInActions.Empty());
  // -1 means no action matches.
  EXPECT_EQ(lists.FindAction("Zip Files"), -1);
}

}  // namespace
}  // namespace ziv
