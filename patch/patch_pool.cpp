/*
 * Sets up the pool's two cabinet components once and uses them to rebuild a cabinet stored. It
 * lists the cabinet's files, extracts them to a work folder, deletes the original and packs the
 * same names back in listing order. A shared error handler sets errorFlag and the listing callback
 * fills fileList, so RepackPatchCabinet resets both before each use.
 */
#include "patch/patch_pool.h"

#include <filesystem>

#include "platform/folder_clear.h"
#include "platform/paths.h"

namespace ziv {

TPatchPool::TPatchPool() {
  // An error from either component sets the flag and passes -1 back as the action; the flag then
  // decides whether repacking goes on.
  auto errorHandler = [this](auto&, int, int, const std::string&, int& action) {
    errorFlag = true;
    action = -1;
  };
  CAB.FolderSize = 831415;
  CAB.DiskSize = 2147483647;
  CAB.Reserved = 0;
  CAB.CompType = ctNone;
  CAB.CompFactor = 3;
  // The new cabinet stores bare file names only, matching the flat names the listing gives.
  CAB.StorePath = false;
  CAB.PartialPath = false;
  CAB.SkipLockedFiles = true;
  CAB.StoreEmptyFolders = false;
  CAB.OnErrorNotify = errorHandler;
  UNCAB.StorePath = true;
  UNCAB.Overwrite = oaAlways;
  UNCAB.OnErrorNotify = errorHandler;
  // Extraction always overwrites files already in the work folder.
  UNCAB.OnAskOverwrite = [](TkFwUNCAB&, const std::string&, bool& overwrite, bool&) {
    overwrite = true;
  };
  UNCAB.OnFileInfo = [this](TkFwUNCAB&, const std::string& fileName, int, const TCabDateTime&) {
    fileList.push_back(fileName);
  };
}

bool RepackPatchCabinet(TPatchPool& pool, const std::string& cabinetPath,
                        const std::string& tempFolder) {
  const std::string work =
      WithTrailingSeparator(tempFolder) + ExtractFileName(cabinetPath) + ".tmp/";
  ForceDirectories(work);
  pool.fileList.clear();
  pool.errorFlag = false;
  pool.UNCAB.CabFile = cabinetPath;
  // Listing runs before extraction and fills fileList through OnFileInfo, so the exact set and
  // order of names is known.
  pool.UNCAB.ListCabinet();
  pool.UNCAB.ExtractFiles = pool.fileList;
  pool.UNCAB.TargetFolder = work;
  pool.UNCAB.ExtractCabinet();
  // After any error the original cabinet is left in place and nothing is packed.
  if (!pool.errorFlag) {
    std::error_code ignored;
    std::filesystem::remove(cabinetPath, ignored);
    pool.CAB.CabFile = cabinetPath;
    pool.CAB.AddFiles.clear();
    for (const std::string& name : pool.fileList) pool.CAB.AddFiles.push_back(work + name);
    pool.CAB.MakeCabinet();
  }
  // The work folder is removed whether or not the repack succeeded.
  ClearFolderContents(work);
  std::error_code ignored;
  std::filesystem::remove(work, ignored);
  return !pool.errorFlag;
}

}  // namespace ziv
