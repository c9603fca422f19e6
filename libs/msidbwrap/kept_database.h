// The database being edited by path, kept open between the edits of a batch.
//
// A build finishes its database with a chain of small edits of the closed file (a
// property, dropped tables, binaries). Reading a large database back for each of them
// costs as much as writing it, so the caller brackets the chain as a batch: the file is
// read at its first edit, kept open, and the chain is written once, when the batch ends.
// Outside a batch each edit is written before its call returns. A copy that has been
// written is not kept: libmsi cannot always write one object twice, so the next edit
// reads the file again. An edit that fails half-way leaves nothing of itself behind: the
// copy is read again from the file and the batch's earlier edits are made again.
//
// While a copy is kept, libmsi holds a transaction file beside the database; Release
// writes what is pending and removes it.
//
// Not thread-safe on its own: the C API serialises every call that reaches it. The library
// keeps one (see library_state.h); the process's exit writes what it still holds.
#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "libs/msidbwrap/msi_database.h"

namespace ziv::msidbwrap {

class KeptDatabase {
 public:
  // One edit: answers whether it changed the database. Kept for the batch's end, so it
  // must own what it uses.
  using Edit = std::function<bool(MsiDatabase&)>;

  ~KeptDatabase();

  // Makes edit on the database at path. Raises what the edit or the write raised.
  void Apply(const std::string& path, const Edit& edit);
  // Takes the writer of a database just written to its path; the next edit of that path
  // reads the file.
  void Keep(MsiDatabase written);

  // Edits of path from now on are written once, by EndBatch. Letting go of the copy
  // before (for an edit of another file, say) writes them early; the batch goes on.
  void BeginBatch(const std::string& path);
  // Writes the batch. Raises when an edit of it did not reach the file.
  void EndBatch();

  // Writes what is pending and closes the copy; the batch, if any, goes on.
  void LetGo() noexcept;
  // Ends any batch (a failure there has nobody left to tell) and lets go of the copy.
  void Release() noexcept;

 private:
  // What tells that a file is still the one written: its inode, size and time.
  struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
  };
  static std::optional<FileIdentity> IdentityOf(const std::string& path);

  bool Batching() const { return !batchPath_.empty() && batchPath_ == path_; }
  void Write();
  void WritePending();
  // Reads the copy from the file again and makes the pending edits again.
  void Reopen(const std::string& path);
  void Drop() noexcept;

  std::optional<MsiDatabase> db_;
  std::string path_;
  std::optional<FileIdentity> identity_;
  std::string batchPath_;
  std::vector<Edit> pending_;  // made on the copy, not yet written
  bool batchLost_ = false;     // an edit of the batch could not be written
};

}  // namespace ziv::msidbwrap
