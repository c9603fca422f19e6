// Arbitrary bytes as a cabinet (scrambled or not, at an offset or not): listing and
// extraction must neither crash nor write anything outside the target folder.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/tkfw_uncab.h"
#include "fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ziv;
  if (size < 1) return 0;
  const std::string& work = fuzzing::WorkFolder();
  fuzzing::EmptyFolder(work);
  const std::string target = work + "target/";
  std::filesystem::create_directories(target);
  // The first byte picks the reading options; the rest is the file.
  const uint8_t options = data[0];
  {
    std::ofstream out(work + "input.cab", std::ios::binary);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  TkFwUNCAB uncab;
  uncab.CabFile = work + "input.cab";
  uncab.TargetFolder = target;
  uncab.SeekThreshold = (options & 1) != 0 ? 64 : 0;
  uncab.Password = (options & 2) != 0 ? "k3y" : "";
  uncab.StorePath = (options & 4) == 0;
  uncab.Overwrite = (options & 8) != 0 ? oaNever : oaAlways;
  std::vector<std::string> names;
  uncab.OnFileInfo = [&](TkFwUNCAB&, const std::string& name, int, const TCabDateTime&) {
    if (names.size() < 64) names.push_back(name);
  };
  uncab.OnErrorNotify = [](TkFwUNCAB&, int, int, const std::string&, int& action) { action = 0; };
  uncab.ListCabinet();
  uncab.ExtractFiles = names;
  uncab.ExtractCabinet();
  // Nothing may appear beside the target folder.
  for (const auto& entry : std::filesystem::directory_iterator(work)) {
    const std::string name = entry.path().filename().string();
    if (name != "target" && name != "input.cab") abort();
  }
  return 0;
}
