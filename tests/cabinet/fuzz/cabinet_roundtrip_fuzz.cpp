// Files made from the input are written into a cabinet with a method, a folder
// threshold and a largest cabinet size the input picks, then read back: every file must
// come back equal.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "archive/tkfw_cab.h"
#include "archive/tkfw_uncab.h"
#include "fuzz_folder.h"

namespace {

// Reads the whole file as raw bytes into one string.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ziv;
  // Three option bytes are needed, plus at least one byte of content.
  if (size < 4) return 0;
  const std::string& work = fuzzing::WorkFolder();
  fuzzing::EmptyFolder(work);
  const uint8_t method = data[0];
  const uint8_t layout = data[1];
  const uint8_t repeat = data[2];
  data += 3;
  size -= 3;
  // Up to four files; a file's bytes repeat so inputs reach several blocks.
  std::map<std::string, std::string> files;
  // The two low bits of layout give one to four files.
  const size_t count = 1 + (layout & 3);
  for (size_t i = 0; i < count; ++i) {
    // The content is cut into nearly equal slices; for example, 10 bytes and three files give the
    // slices [0,3), [3,6) and [6,10).
    const size_t begin = size * i / count;
    const size_t end = size * (i + 1) / count;
    std::string content(reinterpret_cast<const char*>(data + begin), end - begin);
    std::string grown;
    // The slice is written (repeat & 15) * 8 + 1 times, which is 1 to 121 copies.
    for (int r = 0; r <= (repeat & 15) * 8; ++r) grown += content;
    files["f" + std::to_string(i) + ".bin"] = grown;
  }
  std::filesystem::create_directories(work + "src");
  for (const auto& [name, content] : files) {
    std::ofstream(work + "src/" + name, std::ios::binary) << content;
  }

  TkFwCAB cab;
  cab.CabFile = work + "out.cab";
  cab.AddFiles.push_back(work + "src/*");
  switch (method % 3) {
    case 0:
      cab.CompType = ctNone;
      break;
    case 1:
      cab.CompType = ctMsZip;
      break;
    default:
      cab.CompType = ctLzx;
      // method / 3 picks CompFactor 1 to 7, covering each LZX window the writer test uses.
      cab.CompFactor = 1 + (method / 3) % 7;
      break;
  }
  cab.FolderSize = (layout & 4) != 0 ? 1000 : 831415;
  // With bit 8 of layout set, the upper four bits pick a cabinet size from 2000 to 9500 bytes, in
  // steps of 500, so the files spill into a set.
  cab.DiskSize = (layout & 8) != 0 ? 2000 + 500 * (layout >> 4) : 2147483647;
  // Later members are named out2.cab, out3.cab and so on, beside out.cab, which extraction opens.
  cab.OnMessageNotify = [&](TkFwCAB&, std::string& cabName, std::string&, int cabNo, int&, bool&) {
    cabName = "out" + std::to_string(cabNo) + ".cab";
  };
  bool failed = false;
  // Any error is recorded, and action -1 is set in answer; abort() then makes the fuzzer keep the
  // input.
  cab.OnErrorNotify = [&](TkFwCAB&, int, int, const std::string&, int& action) {
    failed = true;
    action = -1;
  };
  cab.MakeCabinet();
  if (failed) abort();

  TkFwUNCAB uncab;
  uncab.CabFile = work + "out.cab";
  uncab.TargetFolder = work + "back/";
  // Every written name is requested, so a file missing from the set also fails the comparison.
  for (const auto& entry : files) uncab.ExtractFiles.push_back(entry.first);
  uncab.OnErrorNotify = [&](TkFwUNCAB&, int, int, const std::string&, int& action) {
    failed = true;
    action = -1;
  };
  uncab.ExtractCabinet();
  if (failed) abort();
  for (const auto& [name, content] : files) {
    if (ReadAll(work + "back/" + name) != content) abort();
  }
  return 0;
}
