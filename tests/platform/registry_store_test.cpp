/*
 * Checks the store that loads a text registry file into keys and values, answers lookups by key
 * path and value name, and saves back through a temporary file: a missing file, case-insensitive
 * lookup, untouched keys and non-string values kept, malformed files, values continued over lines,
 * many keys and a failed save.
 */
#include "platform/registry_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/error.h"

#include "temp_folder.h"

namespace ziv {
namespace {

class RegistryStoreTest : public ::testing::Test {
 protected:
  std::string path_;
  void SetUp() override {
    // Each test's file lies in a sub folder of a fresh folder, created here.
    path_ = testing::FreshTestFolder() + "sub/registry.reg";
    std::filesystem::create_directories(path_.substr(0, path_.rfind('/')));
  }
  std::string Content() {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(RegistryStoreTest, MissingFileIsEmptyAndSaveCreatesFolders) {
  // Without the sub folder, Save must create it.
  std::filesystem::remove_all(path_.substr(0, path_.rfind('/')));
  RegistryStore store(path_);
  store.Load();
  // A missing file loads as an empty store.
  EXPECT_FALSE(store.GetValue("HKEY_CURRENT_USER\\Software\\X", "Path").has_value());
  store.SetValue("HKEY_CURRENT_USER\\SOFTWARE\\Korvantis\\Quillmark\\Seven Zip", "Path",
                 "C:\\Program Files\\7-Zip\\ \"q\"");
  store.Save();
  EXPECT_NE(Content().find("[HKEY_CURRENT_USER\\SOFTWARE\\Korvantis\\Quillmark\\Seven Zip]"),
            std::string::npos);
  // Backslashes and double quotes in the saved value are each escaped with a backslash.
  EXPECT_NE(Content().find("\"Path\"=\"C:\\\\Program Files\\\\7-Zip\\\\ \\\"q\\\"\""),
            std::string::npos);

  RegistryStore again(path_);
  again.Load();
  // Lookup ignores letter case in the key and value name, and a trailing backslash on the key.
  EXPECT_EQ(
      again.GetValue("hkey_current_user\\software\\korvantis\\quillmark\\seven zip\\", "PATH"),
      "C:\\Program Files\\7-Zip\\ \"q\"");
}

TEST_F(RegistryStoreTest, WritesKeepUntouchedKeysAndValueTypes) {
  {
    std::ofstream out(path_, std::ios::binary);
    // A default value ("@"), a dword value and a key two levels down, with CR LF lines.
    out << "Windows Registry Editor Version 5.00\r\n\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvantis\\Quillmark\\2.0\\Plug-Ins\\Zipper]\r\n"
           "@=\"/opt/zip/libzip.so\"\r\n"
           "\"Action\"=\"Zip Files\"\r\n"
           "\"Count\"=dword:00000003\r\n"
           "\r\n"
           "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvantis\\Quillmark\\2.0\\Plug-Ins\\Other\\Deep]\r\n"
           "\"Execute\"=\"run.exe\"\r\n";
  }
  RegistryStore store(path_);
  store.Load();
  const std::string plugins = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvantis\\Quillmark\\2.0\\Plug-Ins";
  // SubKeys lists direct children in file order, including "Other", which appears only inside the
  // deeper key's path.
  EXPECT_EQ(store.SubKeys(plugins), (std::vector<std::string>{"Zipper", "Other"}));
  EXPECT_EQ(store.GetValue(plugins + "\\zipper", "@"), "/opt/zip/libzip.so");
  // "@" and an empty name both address the default value.
  EXPECT_EQ(store.GetValue(plugins + "\\zipper", ""), "/opt/zip/libzip.so");
  // GetValue answers only for string values, so the dword reads as absent.
  EXPECT_FALSE(store.GetValue(plugins + "\\Zipper", "Count").has_value());  // not a string

  // The name matches "Action" in any case, and the stored spelling stays, as ValueNames shows
  // below.
  store.SetValue(plugins + "\\ZIPPER", "action", "Unzip Files");
  store.Save();
  RegistryStore again(path_);
  again.Load();
  EXPECT_EQ(again.GetValue(plugins + "\\Zipper", "Action"), "Unzip Files");
  EXPECT_EQ(again.ValueNames(plugins + "\\Zipper"),
            (std::vector<std::string>{"", "Action", "Count"}));
  // The dword the store never touched is written back as it was read.
  EXPECT_NE(Content().find("\"Count\"=dword:00000003"), std::string::npos);
  EXPECT_EQ(again.GetValue(plugins + "\\Other\\Deep", "Execute"), "run.exe");
}

TEST_F(RegistryStoreTest, RejectsFilesThatAreNotRegistryFiles) {
  // Text without the header, a value before any key, an unclosed key bracket, and a name without
  // its closing quote.
  const std::string bad[] = {
      "just some text\r\n",
      "Windows Registry Editor Version 5.00\r\n\"Orphan\"=\"x\"\r\n",
      "Windows Registry Editor Version 5.00\r\n[HKEY_X\r\n",
      "Windows Registry Editor Version 5.00\r\n[HKEY_X]\r\n\"unterminated=\"x\r\n",
  };
  for (const auto& content : bad) {
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << content;
    RegistryStore store(path_);
    EXPECT_THROW(store.Load(), Error) << content;
  }
}

// A backslash after a comma continues a hex value on the next line.
TEST_F(RegistryStoreTest, ReadsValuesTheRegistryEditorContinuesOverLines) {
  std::ofstream(path_, std::ios::binary)
      << "Windows Registry Editor Version 5.00\r\n\r\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvantis\\Quillmark\\2.0\\Plug-Ins\\Acme]\r\n"
         "\"Blob\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
         "  16,17,18\r\n"
         "\"Library\"=\"/opt/acme/acme.so\"\r\n"
         "\"Folder\"=\"C:\\\\Program Files\\\\\"\r\n"
         "\"List\"=hex(7):41,00,00,00,\\\r\n"
         "  00,00\r\n";
  RegistryStore store(path_);
  store.Load();
  const std::string key = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvantis\\Quillmark\\2.0\\Plug-Ins\\Acme";
  EXPECT_EQ(store.ValueNames(key), (std::vector<std::string>{"Blob", "Library", "Folder", "List"}));
  EXPECT_EQ(store.GetValue(key, "Library"), "/opt/acme/acme.so");
  // A string that ends in a backslash is not continued.
  EXPECT_EQ(store.GetValue(key, "Folder"), "C:\\Program Files\\");
  store.SetValue(key, "Library", "/opt/acme/v2.so");
  store.Save();
  const std::string saved = Content();
  // Continued values are saved back on one line with their parts joined.
  EXPECT_NE(saved.find("\"Blob\"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,"
                       "15,16,17,18\r\n"),
            std::string::npos)
      << saved;
  EXPECT_NE(saved.find("\"List\"=hex(7):41,00,00,00,00,00\r\n"), std::string::npos) << saved;
}

TEST_F(RegistryStoreTest, KeysAreFoundWhateverTheirCaseAmongMany) {
  RegistryStore store(path_);
  // 2000 keys, so lookup among many keys is exercised after a reload.
  for (int i = 0; i < 2000; ++i) {
    store.SetValue("HKEY_CURRENT_USER\\Software\\Key" + std::to_string(i), "Value",
                   std::to_string(i));
  }
  store.Save();
  RegistryStore again(path_);
  again.Load();
  EXPECT_EQ(again.GetValue("hkey_current_user\\SOFTWARE\\key1234\\", "value"), "1234");
  EXPECT_EQ(again.SubKeys("HKEY_CURRENT_USER\\Software").size(), 2000u);
  // The keys run from Key0 to Key1999.
  EXPECT_EQ(again.GetValue("HKEY_CURRENT_USER\\Software\\Key2000", "Value"), std::nullopt);
}

TEST_F(RegistryStoreTest, FailedSaveRaisesAndLeavesNoTemporaryFile) {
  // A folder in the target's place makes the final rename fail.
  const std::string folder = testing::FreshTestFolder();
  const std::string target = folder + "registry.reg";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(target);
  RegistryStore store(target);
  store.SetValue("HKEY_CURRENT_USER\\A", "v", "1");
  EXPECT_THROW(store.Save(), Error);
  // Counting the folder's entries after the failed save shows whether the temporary file was
  // removed.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++entries;
  EXPECT_EQ(entries, 1);  // only the folder that was in the way
}

}  // namespace
}  // namespace ziv
