/*
 * Checks that SetupCodecs finds a 7zz program on PATH and records its folder, with a trailing
 * slash, under the codec registry key of the file named by ZIVEREDU_REGISTRY. Each test builds a
 * scratch folder with small executable shell scripts called 7zz. ScopedEnvironment overrides PATH
 * and the registry location only while the test runs. Reading the file back afterwards shows what
 * was actually saved.
 */
#include "archive/codec_setup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "archive/test_support.h"
#include "libs/sevenzip/sevenzip.h"
#include "platform/registry_store.h"

namespace ziv {
namespace {

using testing::ScopedEnvironment;
using testing::TempFolder;

// Opens a new store on the file for every call, so the result shows what SetupCodecs wrote to disk
// rather than any state held in memory.
std::optional<std::string> RecordedFolder(const std::string& registryFile) {
  RegistryStore registry(registryFile);
  registry.Load();
  return registry.GetValue(VEL_CODEC_REGISTRY_KEY, VEL_CODEC_REGISTRY_VALUE);
}

// The script exits 0 and gets mode 0755, so it looks like a runnable 7zz.
void MakeProgram(const std::string& path) {
  testing::WriteFile(path, "#!/bin/sh\nexit 0\n");
  ::chmod(path.c_str(), 0755);
}

TEST(SetupCodecs, RecordsTheFolderOfTheProgramFoundInPath) {
  TempFolder scratch;
  MakeProgram(scratch / "bin/7zz");
  ScopedEnvironment registry("ZIVEREDU_REGISTRY", scratch / "registry.reg");
  // The first PATH entry names a folder that is never created, so the search has to move past it
  // to bin.
  ScopedEnvironment path("PATH", scratch / "empty:" + scratch / "bin");
  SetupCodecs();
  EXPECT_EQ(RecordedFolder(scratch / "registry.reg"), scratch / "bin/");
}

TEST(SetupCodecs, KeepsARecordedFolderThatStillHoldsTheProgramAndReplacesAStaleOne) {
  TempFolder scratch;
  MakeProgram(scratch / "bin/7zz");
  MakeProgram(scratch / "own/7zz");
  const std::string file = scratch / "registry.reg";
  ScopedEnvironment registry("ZIVEREDU_REGISTRY", file);
  ScopedEnvironment path("PATH", scratch / "bin");
  {
    RegistryStore store(file);
    // This records own/, which differs from the PATH folder bin/. The unrelated value shows
    // whether rewriting the key keeps other entries.
    store.SetValue(VEL_CODEC_REGISTRY_KEY, VEL_CODEC_REGISTRY_VALUE, scratch / "own/");
    store.SetValue("HKEY_CURRENT_USER\\Other", "Kept", "yes");
    store.Save();
  }
  SetupCodecs();
  // own/ still holds 7zz, so it is kept even though PATH would give bin/.
  EXPECT_EQ(RecordedFolder(file), scratch / "own/");

  std::filesystem::remove(scratch / "own/7zz");
  SetupCodecs();
  // With the program gone from own/, the record is stale and is replaced by the folder found on
  // PATH.
  EXPECT_EQ(RecordedFolder(file), scratch / "bin/");
  RegistryStore store(file);
  store.Load();
  EXPECT_EQ(store.GetValue("HKEY_CURRENT_USER\\Other", "Kept"), "yes");
}

TEST(SetupCodecs, StaysSilentAndWritesNothingWithoutAProgramOrWithABrokenRegistry) {
  TempFolder scratch;
  const std::string file = scratch / "registry.reg";
  {
    ScopedEnvironment registry("ZIVEREDU_REGISTRY", file);
    ScopedEnvironment path("PATH", scratch / "empty");
    // With no 7zz on PATH, not even an empty registry file may be created.
    SetupCodecs();
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  MakeProgram(scratch / "bin/7zz");
  testing::WriteFile(file, "not a registry file\n");
  ScopedEnvironment registry("ZIVEREDU_REGISTRY", file);
  ScopedEnvironment path("PATH", scratch / "bin");
  SetupCodecs();
  // A program exists, but the registry file cannot be parsed, so the file must stay byte for byte
  // as it was.
  EXPECT_EQ(testing::ReadFile(file), "not a registry file\n");
}

}  // namespace
}  // namespace ziv
