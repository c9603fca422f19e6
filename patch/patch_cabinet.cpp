/*
 * Finds the patch package's first stream whose name starts with PCW_CAB_ and copies its bytes out
 * to a .cab file, then later writes a repacked file back into that same stream. Both functions
 * open the patch as a database and run the same query over the _Streams table. They walk its
 * records until the first prefix match. The flow calls LocatePatchCabinet first and passes the
 * file it wrote, once repacked, to ReinjectPatchCabinet. MsiHandle owns every handle, so handles
 * are closed on every exit, including a thrown Error.
 */
#include "patch/patch_cabinet.h"

#include <fstream>
#include <vector>

#include "patch/msi_handle.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "platform/payload_files.h"

namespace ziv {
namespace {

constexpr const char* kStreamsQuery = "SELECT * FROM  `_Streams`";
constexpr std::string_view kCabinetPrefix = "PCW_CAB_";
constexpr uint32_t kNameBufferSize = 10240;

// Column 1 of a _Streams record is the stream name. The vector starts zero-filled, so the string
// stops at the first NUL the call leaves in it.
std::string StreamName(const MsiHandle& record) {
  std::vector<char> buffer(kNameBufferSize);
  uint32_t size = kNameBufferSize;
  MsiRecordGetStringA(record.Get(), 1, buffer.data(), &size);
  return std::string(buffer.data());
}

}  // namespace

std::string LocatePatchCabinet(const std::string& patchPath, const std::string& folder) {
  MsiHandle database, view;
  MsiOpenDatabaseA(patchPath.c_str(), MSIDBOPEN_READONLY | MSIDBOPEN_PATCHFILE, database.Receive());
  MsiDatabaseOpenViewA(database.Get(), kStreamsQuery, view.Receive());
  MsiViewExecute(view.Get(), 0);
  std::string cabinet;
  for (;;) {
    MsiHandle record;
    // Any fetch result other than success ends the walk, including the end of the rows.
    if (MsiViewFetch(view.Get(), record.Receive()) != MSI_ERROR_SUCCESS) break;
    const std::string name = StreamName(record);
    // rfind at position 0 only matches at the start, so this is a prefix test. For example,
    // PCW_CAB_1 passes and X_PCW_CAB_1 does not.
    if (name.rfind(kCabinetPrefix, 0) != 0) continue;
    cabinet = name + ".cab";
    // The first read, with a null buffer, asks for the stream's size; the second fills a buffer of
    // that size. A zero-length stream still produces an empty .cab file.
    uint32_t size = 0;
    MsiRecordReadStream(record.Get(), 2, nullptr, &size);
    std::vector<char> bytes(size);
    if (size > 0) MsiRecordReadStream(record.Get(), 2, bytes.data(), &size);
    ForceDirectories(folder);
    const std::string target = WithTrailingSeparator(folder) + cabinet;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(size));
    out.close();
    // The stream is tested after close, so a failure while flushing also raises.
    if (!out) throw Error(FileWriteErrorText(target, 0));
    // Only the first matching stream is copied.
    break;
  }
  MsiViewClose(view.Get());
  view.Close();
  MsiDatabaseCommit(database.Get());
  return cabinet;
}

// Opens the patch transacted, finds the same first prefixed stream, sets its data column from the
// file at cabinetPath and updates the row in place. done holds only if both calls succeed and the
// later commit succeeds. With no matching stream it stays false.
bool ReinjectPatchCabinet(const std::string& patchPath, const std::string& cabinetPath) {
  MsiHandle database, view;
  MsiOpenDatabaseA(patchPath.c_str(), MSIDBOPEN_TRANSACT | MSIDBOPEN_PATCHFILE, database.Receive());
  MsiDatabaseOpenViewA(database.Get(), kStreamsQuery, view.Receive());
  MsiViewExecute(view.Get(), 0);
  bool done = false;
  for (;;) {
    MsiHandle record;
    if (MsiViewFetch(view.Get(), record.Receive()) != MSI_ERROR_SUCCESS) break;
    if (StreamName(record).rfind(kCabinetPrefix, 0) != 0) continue;
    done = MsiRecordSetStreamA(record.Get(), 2, cabinetPath.c_str()) == MSI_ERROR_SUCCESS &&
           MsiViewModify(view.Get(), MSIMODIFY_UPDATE, record.Get()) == MSI_ERROR_SUCCESS;
    break;
  }
  MsiViewClose(view.Get());
  // The view is released before the transacted changes are committed.
  view.Close();
  if (MsiDatabaseCommit(database.Get()) != MSI_ERROR_SUCCESS) done = false;
  return done;
}

}  // namespace ziv
