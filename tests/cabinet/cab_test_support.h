// Helpers for the cabinet tests: small payload trees, cabinets made through the
// creation component, extraction through the extraction component with its events
// recorded, outside tools (cabextract, gcab) and a raw cabinet builder for hostile input.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "archive/tkfw_cab.h"
#include "archive/tkfw_uncab.h"
#include "libs/cabinet/cab_format.h"
#include "run_program.h"
#include "temp_folder.h"

namespace ziv::testing {

// Every regular file below root, by its path relative to root, with its content.
inline std::map<std::string, std::string> ReadTree(const std::string& root) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(root)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    files[std::filesystem::relative(entry.path(), root).string()] = ReadFile(entry.path().string());
  }
  return files;
}

// Bytes that compress somewhat, like program files and text mixed.
inline std::string MixedBytes(size_t size, unsigned seed) {
  std::string out;
  out.reserve(size);
  unsigned state = seed * 2654435761u + 1;
  static const char* words[] = {"cabinet ", "folder ", "installer ", "\x00\x01\x02\x03",
                                "data ",    "MSCF",    "block\r\n",  "window "};
  while (out.size() < size) {
    state = state * 1103515245u + 12345u;
    if ((state >> 16) % 5 == 0) {
      out.push_back(static_cast<char>(state >> 24));
    } else {
      out += words[(state >> 20) % 8];
    }
  }
  out.resize(size);
  return out;
}

struct ErrorEvent {
  int id = 0;
  int apiCode = 0;
  std::string text;
};

// Makes a cabinet of the files in folder (recursively, paths below folder) with the
// creation component; the error events it raised come back.
inline std::vector<ErrorEvent> MakeCab(TkFwCAB& cab, const std::string& cabFile,
                                       const std::string& folder) {
  std::vector<ErrorEvent> errors;
  cab.CabFile = cabFile;
  cab.RecurseFiles.push_back(folder + "*");
  cab.StorePath = true;
  if (!cab.OnRenameFileInCabinet) {
    cab.OnRenameFileInCabinet = [folder](TkFwCAB&, const std::string& name, std::string& newName) {
      std::string prefix = folder.substr(1);
      for (char& c : prefix) {
        if (c == '/') c = '\\';
      }
      newName = name.substr(prefix.size());
    };
  }
  if (!cab.OnMessageNotify) {
    cab.OnMessageNotify = [](TkFwCAB&, std::string& cabName, std::string& diskName, int cabNo, int&,
                             bool&) {
      cabName = "part" + std::to_string(cabNo) + ".cab";
      diskName = "DISK" + std::to_string(cabNo);
    };
  }
  cab.OnErrorNotify = [&errors](TkFwCAB&, int id, int api, const std::string& text, int& action) {
    errors.push_back({id, api, text});
    action = -1;
  };
  cab.MakeCabinet();
  return errors;
}

struct ExtractResult {
  std::vector<ErrorEvent> errors;
  std::vector<std::string> listed;
  std::vector<std::pair<std::string, int>> status;
};

// Lists, then extracts every listed name with the extraction component.
inline ExtractResult ExtractAll(TkFwUNCAB& uncab, const std::string& cabFile,
                                const std::string& target, int errorAction = -1) {
  ExtractResult result;
  uncab.CabFile = cabFile;
  uncab.TargetFolder = target;
  uncab.OnErrorNotify = [&](TkFwUNCAB&, int id, int api, const std::string& text, int& action) {
    result.errors.push_back({id, api, text});
    action = errorAction;
  };
  uncab.OnFileInfo = [&](TkFwUNCAB&, const std::string& name, int, const TCabDateTime&) {
    result.listed.push_back(name);
  };
  uncab.OnStatus = [&](TkFwUNCAB&, const std::string& name, int percent, bool&) {
    result.status.emplace_back(name, percent);
  };
  uncab.ListCabinet();
  if (!result.errors.empty()) return result;
  uncab.ExtractFiles = result.listed;
  uncab.ExtractCabinet();
  return result;
}

inline bool HasTool(const std::string& tool) {
  return RunProgram({"sh", "-c", "command -v " + tool}).exitCode == 0;
}

// A raw cabinet with one stored folder holding the given files' bytes, for input no
// writer of ours would make. Fields can be spoilt afterwards by offset.
struct RawFile {
  std::string name;
  std::string data;
  uint16_t attribs = 0x20;
};

inline std::string RawCabinet(const std::vector<RawFile>& files, uint16_t compression = 0,
                              const std::string* blockOverride = nullptr) {
  using namespace ziv::cab;
  std::vector<uint8_t> head;
  std::string payload;
  for (const RawFile& f : files) payload += f.data;
  const std::string block = blockOverride != nullptr ? *blockOverride : payload;
  size_t namesSize = 0;
  for (const RawFile& f : files) namesSize += f.name.size() + 1;
  const uint32_t filesOffset = kHeaderSize + kFolderSize;
  const uint32_t dataOffset =
      static_cast<uint32_t>(filesOffset + files.size() * kFileSize + namesSize);
  const uint32_t total = static_cast<uint32_t>(dataOffset + kDataSize + block.size());
  PutU32(head, kSignature);
  PutU32(head, 0);
  PutU32(head, total);
  PutU32(head, 0);
  PutU32(head, filesOffset);
  PutU32(head, 0);
  PutU8(head, 3);
  PutU8(head, 1);
  PutU16(head, 1);
  PutU16(head, static_cast<uint16_t>(files.size()));
  PutU16(head, 0);
  PutU16(head, 0x1234);
  PutU16(head, 0);
  PutU32(head, dataOffset);
  PutU16(head, 1);
  PutU16(head, compression);
  uint32_t offset = 0;
  for (const RawFile& f : files) {
    PutU32(head, static_cast<uint32_t>(f.data.size()));
    PutU32(head, offset);
    PutU16(head, 0);
    PutU16(head, 0x5A21);  // 2025-01-01
    PutU16(head, 0x6000);  // 12:00:00
    PutU16(head, f.attribs);
    head.insert(head.end(), f.name.begin(), f.name.end());
    head.push_back(0);
    offset += static_cast<uint32_t>(f.data.size());
  }
  PutU32(head, 0);  // no checksum
  PutU16(head, static_cast<uint16_t>(block.size()));
  PutU16(head, static_cast<uint16_t>(payload.size()));
  std::string out(head.begin(), head.end());
  return out + block;
}

}  // namespace ziv::testing
