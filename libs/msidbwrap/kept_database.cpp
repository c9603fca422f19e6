#include "libs/msidbwrap/kept_database.h"

#include <sys/stat.h>

#include <utility>

#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/wrap_error.h"

namespace ziv::msidbwrap {

std::optional<KeptDatabase::FileIdentity> KeptDatabase::IdentityOf(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileIdentity{
      info.st_dev, info.st_ino, info.st_size,
      static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec};
}

KeptDatabase::~KeptDatabase() { Release(); }

void KeptDatabase::Drop() noexcept {
  db_.reset();
  path_.clear();
  identity_.reset();
  pending_.clear();
}

void KeptDatabase::Write() {
  try {
    db_->Commit();
  } catch (...) {
    // libmsi's state after a failed write is unknown; the file still holds the last one.
    if (Batching()) batchLost_ = true;
    Drop();
    throw;
  }
  // libmsi cannot always write a database a second time: after a commit it reads the
  // tables this object created back from storage and fails on some of them (seen with
  // Binary, ProgId and Verb). So the writer goes, and the next edit reads the file.
  Drop();
}

void KeptDatabase::WritePending() {
  if (db_ && !pending_.empty()) Write();
}

void KeptDatabase::Reopen(const std::string& path) {
  std::vector<Edit> pending = std::move(pending_);
  Drop();
  try {
    db_.emplace(MsiDatabase::OpenForEdit(path));
    path_ = path;
    identity_ = IdentityOf(path);
    for (const Edit& edit : pending) {
      if (edit(*db_)) pending_.push_back(edit);
    }
  } catch (...) {
    if (!pending.empty()) batchLost_ = true;
    Drop();
    throw;
  }
}

void KeptDatabase::LetGo() noexcept {
  try {
    WritePending();
  } catch (...) {
    // Write marked the batch as lost; its end reports it.
  }
  Drop();
}

void KeptDatabase::Apply(const std::string& path, const Edit& edit) {
  if (db_ && path_ != path) LetGo();
  // A file written over by somebody else is read again; pending edits go onto it.
  if (!db_ || IdentityOf(path) != identity_) Reopen(path);
  bool changed = false;
  try {
    changed = edit(*db_);
  } catch (...) {
    // Half an edit may be in the copy: back to the file and the edits before this one.
    try {
      Reopen(path);
    } catch (const std::exception&) {
    }
    throw;
  }
  if (!changed) return;
  pending_.push_back(edit);
  if (!Batching()) Write();
}

void KeptDatabase::Keep(MsiDatabase written) {
  LetGo();
  // As after Write: a database that has been written is not written again through the
  // same libmsi object; the next edit reads the written file.
  (void)written;
}

void KeptDatabase::BeginBatch(const std::string& path) {
  if (!batchPath_.empty() && batchPath_ != path) {
    try {
      EndBatch();
    } catch (const std::exception&) {
    }
  }
  batchPath_ = path;
  batchLost_ = false;
}

void KeptDatabase::EndBatch() {
  const std::string path = std::exchange(batchPath_, std::string());
  const bool lost = std::exchange(batchLost_, false);
  if (path == path_) WritePending();
  if (lost)
    throw WrapError(MSIDBWRAP_E_COMMIT_FAILED, "edits of " + path + " did not reach the file");
}

void KeptDatabase::Release() noexcept {
  try {
    if (!batchPath_.empty()) EndBatch();
  } catch (...) {
    // Nobody is left to tell: the file keeps what was last written.
  }
  LetGo();
}

}  // namespace ziv::msidbwrap
