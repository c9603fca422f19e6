// libFuzzer target for project loading: the project file, the script file it names, the
// include scripts, the merge of command-line values and the compile pass. An input is the
// project file, then a NUL byte, then the script file; the project's first line may name
// "app.vel" (the second part) or an include that names "app.vel" again. Besides "no
// crash", a load that succeeds must leave the four per-line lists equally long and the
// release must undo the compile.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "project/project_data.h"
#include "project/project_loader.h"

namespace {

// Inputs naming system files would make the target read the machine, not the input.
bool NamesSystemFiles(std::string_view data) {
  for (std::string_view root : {"/dev", "/proc", "/sys"}) {
    if (data.find(root) != std::string_view::npos) return true;
  }
  return false;
}

const std::string& ScratchFolder() {
  static const std::string folder = [] {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "ziv-load-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern + "/";
  }();
  return folder;
}

void Write(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (NamesSystemFiles(input)) return 0;
  const std::size_t split = input.find('\0');
  const std::string& folder = ScratchFolder();
  Write(folder + "app.mpr", input.substr(0, split));
  Write(folder + "app.vel",
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1));

  ziv::ProjectData project;
  bool loaded = false;
  try {
    ziv::LoadProject(project,
                     ziv::LoadRequest{folder + "app.mpr", "A=1,\"B=two\"", "", "", folder});
    loaded = true;
    const int lines = project.scriptCommands.Count();
    if (project.scriptKeys.Count() != lines || project.scriptStates.Count() != lines ||
        project.scriptMedia.Count() != lines || project.compilePass.Counter() != 1) {
      std::abort();
    }
  } catch (const ziv::Error&) {
  }
  ziv::ReleaseProject(project);
  if (project.scriptCommands.Count() != 0) std::abort();
  if (loaded && project.compilePass.Counter() != 0) std::abort();
  return 0;
}
