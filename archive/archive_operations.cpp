/*
 * Wraps the 7z library's create, extract and list calls so that no exception escapes to the caller
 * or into the library. Each call builds an Operation, whose address is the callback context, and
 * ItemList objects that own the C strings the library reads. After the library returns, Finish
 * turns its result into an ArchiveResult, preferring a progress exception's text over the
 * library's last error code.
 */
#include "archive/archive_operations.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>

#include "archive/archive_errors.h"
#include "libs/sevenzip/sevenzip.h"

namespace ziv {

namespace {

// One operation's state, handed to the library as the context of its callbacks: the
// caller's progress function and the password to hand over.
struct Operation {
  // Points at the caller's progress function, which must outlive the library call; left null, as
  // in ArchiveList, every progress report goes on.
  const ArchiveProgress* progress = nullptr;
  std::optional<std::string> storedPassword;
  bool unattendedOverwrite = false;
  std::string callbackError;  // an exception thrown by the caller's progress function

  // The context is this object's address, so the Operation must stay where it is, neither copied
  // nor moved, until the library call using these callbacks returns.
  [[nodiscard]] VelCallbacks Callbacks() {
    return VelCallbacks{this, OnProgress, OnCount, OnPassword, OnOverwrite};
  }

  // Returns 1 to go on and 0 to cancel; an empty function always goes on, and a null item reaches
  // the caller as an empty string.
  static int32_t OnProgress(void* context, const char* item, int64_t done, int64_t total) {
    auto& self = *static_cast<Operation*>(context);
    if (self.progress == nullptr || !*self.progress) return 1;
    try {
      return (*self.progress)(item != nullptr ? item : "", done, total) ? 1 : 0;
    } catch (const std::exception& e) {
      // The exception is recorded instead of propagating into the library; the 0 below cancels the
      // operation, and Finish then reports the recorded text.
      self.callbackError = e.what();
    } catch (...) {
      self.callbackError = "progress report failed";
    }
    return 0;
  }

  static int32_t OnCount(void*, int32_t, int32_t) { return 1; }

  // Hands the password over once, then forgets it.
  static int32_t OnPassword(void* context, char* buffer, int32_t size) {
    auto& self = *static_cast<Operation*>(context);
    // With no stored password (as in ArchiveCreate, or after the first hand-over) or a buffer with
    // no room, the request is refused with 0.
    if (!self.storedPassword || buffer == nullptr || size <= 0) return 0;
    const std::string& password = *self.storedPassword;
    // Truncates to fit with the terminator: size 8 and a 12-character password copy 7 characters
    // and a '\0'.
    const std::size_t length = std::min(password.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(buffer, password.data(), length);
    buffer[length] = '\0';
    self.storedPassword.reset();
    return 1;
  }

  static int32_t OnOverwrite(void* context, const char*) {
    return static_cast<Operation*>(context)->unattendedOverwrite ? VEL_OVERWRITE_ALL
                                                                 : VEL_OVERWRITE_SKIP;
  }
};

// Entries live in strings owned here for the length of the call.
struct ItemList {
  // With replaceWildcard, only the first "*.*" of each entry becomes "*", so "dir\*.*" is passed
  // as "dir\*".
  explicit ItemList(std::span<const std::string> entries, bool replaceWildcard) {
    texts.assign(entries.begin(), entries.end());
    if (replaceWildcard) {
      for (std::string& text : texts) {
        const std::size_t at = text.find("*.*");
        if (at != std::string::npos) text.replace(at, 3, "*");
      }
    }
    // Pointers are taken only after texts is complete, and texts is never changed afterwards, so
    // no reallocation can move the strings they point into.
    for (const std::string& text : texts) pointers.push_back(text.c_str());
  }
  [[nodiscard]] VelItemList Record() const {
    return VelItemList{pointers.empty() ? nullptr : pointers.data(),
                       static_cast<int32_t>(pointers.size())};
  }

  std::vector<std::string> texts;
  std::vector<const char*> pointers;
};

// A missing program is worth more than the bare table text: say what to install.
std::string LastErrorText(int code, const std::string& text) {
  const char* detail = GetLastArchiveErrorDetail();
  if (code == VEL_ERROR_HANDLER_MISSING && detail != nullptr && *detail != '\0') {
    return text + ": " + detail;
  }
  return text;
}

ArchiveResult Finish(int32_t result, const Operation& operation) {
  if (result != 0) return {true, ""};
  // The captured progress exception takes precedence over whatever the library's last error code
  // says.
  if (!operation.callbackError.empty()) return {false, operation.callbackError};
  const int code = GetLastArchiveError();
  return {false, LastErrorText(code, ArchiveErrorText(code))};
}

}  // namespace

ArchiveResult ArchiveCreate(const std::string& archivePath, const std::string& password,
                            const std::string& switches, const ArchiveProgress& progress,
                            std::span<const std::string> folderMasks,
                            std::span<const std::string> files, const std::string& baseFolder) {
  try {
    const ItemList masks(folderMasks, true);
    const ItemList singles(files, true);
    Operation operation;
    operation.progress = &progress;
    const VelCallbacks callbacks = operation.Callbacks();
    // A base folder selects the call that keeps mask paths relative to it; without one, a new 7z
    // archive is made. The password goes straight to the library, not through OnPassword.
    const int32_t result =
        baseFolder.empty()
            ? CreateArchiveWithContext(archivePath.c_str(), VEL_CREATE_NEW, masks.Record(),
                                       singles.Record(), VEL_FORMAT_7Z, switches.c_str(),
                                       password.c_str(), &callbacks, 0)
            : CreateArchiveBelowWithContext(archivePath.c_str(), baseFolder.c_str(), masks.Record(),
                                            singles.Record(), switches.c_str(), password.c_str(),
                                            &callbacks);
    return Finish(result, operation);
  } catch (const std::exception& e) {
    return {false, e.what()};
  }
}

ArchiveResult ArchiveExtract(const std::string& archivePath, const std::string& password,
                             const std::string& targetFolder, std::span<const std::string> names,
                             bool unattendedOverwrite, bool discardBrokenFiles,
                             const ArchiveProgress& progress) {
  try {
    std::vector<std::string> listed;
    // No names means every item: the archive is listed first with the same password, and a listing
    // failure ends the extraction with its text.
    if (names.empty()) {
      ArchiveListResult listing = ArchiveList(archivePath, password);
      if (!listing.success) return {false, listing.errorText};
      listed = std::move(listing.items);
      // The span now refers into listed, which lives until this function returns, past the library
      // call.
      names = listed;
    }
    const ItemList nameList(names, false);
    Operation operation;
    operation.progress = &progress;
    // Only a non-empty password is offered through OnPassword; it is also passed directly in the
    // call below.
    if (!password.empty()) operation.storedPassword = password;
    operation.unattendedOverwrite = unattendedOverwrite;
    const VelCallbacks callbacks = operation.Callbacks();
    const int32_t result =
        ExtractArchiveWithContext(archivePath.c_str(), 1, targetFolder.c_str(), nameList.Record(),
                                  discardBrokenFiles ? 0 : 1, password.c_str(), &callbacks);
    return Finish(result, operation);
  } catch (const std::exception& e) {
    return {false, e.what()};
  }
}

ArchiveListResult ArchiveList(const std::string& archivePath, const std::string& password) {
  ArchiveListResult result;
  try {
    Operation operation;
    if (!password.empty()) operation.storedPassword = password;
    const VelCallbacks callbacks = operation.Callbacks();
    VelListEntry* entries = nullptr;
    int32_t count = 0;
    const intptr_t handle = OpenListArchiveWithContext(
        archivePath.c_str(), VEL_FORMAT_DEFAULT, 0, password.c_str(), &callbacks, &entries, &count);
    // A zero handle is a failed open, described from the listing table plus the handler detail
    // when there is one.
    if (handle == 0) {
      const int code = GetLastArchiveError();
      result.errorText = LastErrorText(code, ArchiveListErrorText(code));
      return result;
    }
    result.items.reserve(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) result.items.emplace_back(entries[i].path);
    CloseListArchive(handle);
    result.success = true;
  } catch (const std::exception& e) {
    // An exception discards any partly filled items and reports failure with its text.
    result = ArchiveListResult{false, {}, e.what()};
  }
  return result;
}

}  // namespace ziv
