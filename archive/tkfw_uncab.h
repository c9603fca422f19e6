// TkFwUNCAB: lists a cabinet's files and extracts a chosen set of them into a folder
// through the cabinet library, reporting progress, overwrite questions and errors
// through its events. Every stored name passes the extraction name check first.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ziv {

enum TOverwriteAction { oaAlways = 0, oaAsk = 1, oaNever = 2 };

// A stored MS-DOS date and time, as the cabinet holds it (no time zone).
struct TCabDateTime {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class TkFwUNCAB;

using TDecodeUpdate =
    std::function<void(TkFwUNCAB& sender, const std::string& fileName, int percent, bool& abort)>;
using TUncabMessageNotify =
    std::function<void(TkFwUNCAB& sender, const std::string& cabName, const std::string& diskName,
                       std::string& path, bool& abort)>;
using TUncabErrorNotify = std::function<void(TkFwUNCAB& sender, int errId, int apiCode,
                                             const std::string& errText, int& action)>;
using TOverwriteQuery = std::function<void(TkFwUNCAB& sender, const std::string& fileName,
                                           bool& overwrite, bool& abort)>;
using TFileInCab = std::function<void(TkFwUNCAB& sender, const std::string& fileName, int size,
                                      const TCabDateTime& dateTime)>;
using TExecuteBit = std::function<void(TkFwUNCAB& sender, const std::string& fileName)>;

// Error identifiers of the extraction side.
inline constexpr int kUncabErrUserAbort = 801;
inline constexpr int kUncabErrCreateContext = 805;
inline constexpr int kUncabErrInvalidCabinet = 806;
inline constexpr int kUncabErrFileOperation = 807;
inline constexpr int kUncabErrExtraction = 808;

class TkFwUNCAB {
 public:
  TkFwUNCAB();
  ~TkFwUNCAB();
  TkFwUNCAB(const TkFwUNCAB&) = delete;
  TkFwUNCAB& operator=(const TkFwUNCAB&) = delete;

  void ListCabinet();
  void ExtractCabinet();

  std::string CabFile;
  std::string TargetFolder;
  std::vector<std::string> ExtractFiles;
  bool StorePath = true;
  uint32_t SeekThreshold = 0;
  TOverwriteAction Overwrite = oaAlways;
  int32_t cCabSize = 0;
  uint16_t cCabFolderCount = 0;
  uint16_t cCabFileCount = 0;
  uint16_t cCabSetID = 0;
  uint16_t cCabNumber = 0;
  bool cCabReserve = false;
  bool cCabHasPrev = false;
  bool cCabHasNext = false;
  TDecodeUpdate OnStatus;
  std::string Password;
  TUncabMessageNotify OnMessageNotify;
  TUncabErrorNotify OnErrorNotify;
  TOverwriteQuery OnAskOverwrite;
  TFileInCab OnFileInfo;
  TExecuteBit OnExecuteBit;

 private:
  friend struct UncabCallbacks;
};

}  // namespace ziv
