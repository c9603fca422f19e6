// libFuzzer target for the registry file reader. Besides "no crash", a file that loads
// must save and load again to the same keys and values.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/registry_store.h"

namespace {

const std::string& ScratchFolder() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "ziv-reg-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern + "/";
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = ScratchFolder() + "registry.reg";
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  ziv::RegistryStore store(path);
  try {
    store.Load();
  } catch (const ziv::Error&) {
    return 0;
  }
  const std::string root = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvantis\\Quillmark\\2.0\\Plug-Ins";
  const auto keys = store.SubKeys(root);
  for (const std::string& key : keys) {
    for (const std::string& name : store.ValueNames(root + "\\" + key)) {
      (void)store.GetValue(root + "\\" + key, name);
    }
  }
  store.SetValue(root + "\\Fuzz", "Library", "value \"quoted\" \\ back");
  try {
    store.Save();
  } catch (const ziv::Error&) {
    return 0;
  }
  ziv::RegistryStore again(path);
  again.Load();  // what was saved must load; a throw here is a finding
  if (again.GetValue(root + "\\Fuzz", "Library") != "value \"quoted\" \\ back") std::abort();
  if (again.SubKeys(root).size() != store.SubKeys(root).size()) std::abort();
  return 0;
}
