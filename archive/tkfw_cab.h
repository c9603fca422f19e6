// TkFwCAB: packs folder-and-mask entries into one cabinet (or a set) through the
// cabinet library, reporting progress and errors through its events. All outcomes
// reach the caller through the events; MakeCabinet itself throws only when another
// cabinet operation is running.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/payload_files.h"

namespace ziv {

enum TCompressionType { ctNone = 0, ctMsZip = 1, ctQuantum = 2, ctLzx = 3 };

class TkFwCAB;

using TEncodeMajorUpdate =
    std::function<void(TkFwCAB& sender, const std::string& cabName, int percent, bool& abort)>;
using TEncodeMinorUpdate =
    std::function<void(TkFwCAB& sender, const std::string& fileName, int percent, bool& abort)>;
using TCabMessageNotify =
    std::function<void(TkFwCAB& sender, std::string& newCabName, std::string& newDiskName,
                       int cabNo, int& diskNo, bool& abort)>;
using TCabErrorNotify = std::function<void(TkFwCAB& sender, int errId, int apiCode,
                                           const std::string& errText, int& action)>;
using TRenameFileInCabinet =
    std::function<void(TkFwCAB& sender, const std::string& fileName, std::string& newName)>;

// Error identifiers of the creation side.
inline constexpr int kCabErrUserAbort = 801;
inline constexpr int kCabErrAddOrFlush = 802;
inline constexpr int kCabErrCreateContext = 803;
inline constexpr int kCabErrCabinetExists = 804;

class TkFwCAB {
 public:
  // Copying is deleted, so the context_ pointer and the progress counters belong to a single
  // instance.
  TkFwCAB();
  ~TkFwCAB();
  TkFwCAB(const TkFwCAB&) = delete;
  TkFwCAB& operator=(const TkFwCAB&) = delete;

  void MakeCabinet();

  std::string CabFile;
  std::string DiskName;
  int32_t FolderSize = 831415;
  // The default is the largest value an int32_t holds, 2^31 - 1.
  int32_t DiskSize = 2147483647;
  int32_t Reserved = 0;
  TCompressionType CompType = ctMsZip;
  int32_t CompFactor = 3;
  std::vector<std::string> AddFiles;
  std::vector<std::string> RecurseFiles;
  bool StorePath = false;
  bool PartialPath = false;
  bool SkipLockedFiles = true;
  bool StoreEmptyFolders = false;
  std::string Password;
  std::string TempFolder;
  // The handlers are empty std::function objects until the caller assigns them. The bool& and int&
  // parameters let a handler pass an answer back to the caller.
  TEncodeMajorUpdate OnMajorStatus;
  TEncodeMinorUpdate OnMinorStatus;
  TCabMessageNotify OnMessageNotify;
  TCabErrorNotify OnErrorNotify;
  TRenameFileInCabinet OnRenameFileInCabinet;

 private:
  // Gives CabCallbacks access to the private helpers and state below.
  friend struct CabCallbacks;

  int CountFiles(const std::string& mask, const std::string& folder, bool recurse,
                 std::vector<FolderIdentity>& chain);
  void AddFolder(const std::string& mask, const std::string& folder, bool recurse,
                 const std::string& entry, std::vector<FolderIdentity>& chain);
  std::string NameInCabinet(const std::string& path, const std::string& entry, bool recurse);
  bool AddFileToCabinet(const std::string& source, const std::string& name);
  void RaiseMajor(int percent);
  void RaiseMinor(const std::string& name, int percent);
  void RaiseError(int errId, int apiCode, const std::string& text, int& action);

  bool abort_ = false;
  // Both counters are int32_t, so they are limited to 2^31 - 1.
  int32_t total_ = 0;
  int32_t done_ = 0;
  int32_t lzxWindow_ = 17;
  // Opaque context pointer; it starts as null.
  void* context_ = nullptr;
};

}  // namespace ziv
