// The C boundary: handles, argument checks, text conversion, the exception barrier and
// the test hooks. Every exported call runs through Guard.
#include <glib.h>
#include <libmsi.h>

#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "libs/msidbwrap/closed_database_edits.h"
#include "libs/msidbwrap/library_state.h"
#include "libs/msidbwrap/msidbwrap.h"
#include "libs/msidbwrap/msidbwrap_diagnostics.h"
#include "libs/msidbwrap/package.h"
#include "libs/msidbwrap/wrap_error.h"

namespace ziv::msidbwrap {
namespace {

// Why the last failing call failed. Kept per thread, not in the library state: the call
// that reads it names no database, and a thread reads it right after its own failing call,
// which no other thread's calls may overwrite in between.
thread_local std::string tLastError;

// Runs one call under the library's lock and turns every failure into its code. Database
// calls are observed and open to injected failures; housekeeping (function null) is
// neither, so that it never changes the sequence a caller's diagnostics see.
template <typename Body>
uint32_t Serve(const char* function, Body&& body) noexcept {
  // The lock is taken inside the try, so a failure to take it also becomes a code. It is held
  // across the observer callback and the body. Because the mutex is recursive, an observer or body
  // that calls back into an exported function on the same thread relocks instead of deadlocking.
  try {
    LibraryState& state = TheLibraryState();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    // Cleared at the start of every call, housekeeping included, so after a successful call the
    // thread's error text is empty. It only ever describes this thread's most recent call.
    tLastError.clear();
    if (function != nullptr) {
      // The observer is notified before the countdown is checked, so it also sees the call that is
      // about to be failed by injection.
      if (state.observer != nullptr) state.observer(function, state.observerData);
      // The countdown only moves on observed calls. For example, with a countdown of 3 the first
      // two calls run normally. The third returns failCode without running its body, and the
      // countdown then rests at 0, which switches injection off.
      if (state.failCountdown > 0 && --state.failCountdown == 0) {
        tLastError = std::string("injected failure of ") + function;
        return state.failCode;
      }
    }
    // A body reports its own outcome by the code it returns; any failure reaches the caller as a
    // thrown exception that the handlers below turn into a code.
    return body(state);
  } catch (const WrapError& e) {
    tLastError = e.what();
    return e.Code();
  } catch (const std::bad_alloc&) {
    tLastError = "out of memory";
    return MSIDBWRAP_E_OUT_OF_MEMORY;
  } catch (const std::exception& e) {
    tLastError = e.what();
    return MSIDBWRAP_E_INTERNAL;
  } catch (...) {
    tLastError = "unknown failure";
    return MSIDBWRAP_E_INTERNAL;
  }
}

// Exported calls pass __func__, so the observer, the injected-failure text and the diagnostics all
// name the C entry point that was called.
template <typename Body>
uint32_t Guard(const char* function, Body&& body) noexcept {
  return Serve(function, std::forward<Body>(body));
}

// Runs with a null function name, so it is neither observed nor counted by injection. The body
// returns nothing and the call yields MSIDBWRAP_OK unless the body throws, which Serve still maps
// to a code.
template <typename Body>
uint32_t Housekeeping(Body&& body) noexcept {
  return Serve(nullptr, [&body](LibraryState& library) {
    body(library);
    return uint32_t{MSIDBWRAP_OK};
  });
}

// Texts reach the database as UTF-8; 8-bit texts that are not UTF-8 are read in the
// database's code page.
std::string Text(const char* text, int codepage = 1252) {
  // A null text becomes empty, so optional texts need no separate check before conversion.
  if (text == nullptr) return std::string();
  // Valid UTF-8, which includes plain ASCII, passes through unchanged whatever the code page.
  if (g_utf8_validate(text, -1, nullptr)) return text;
  // The code page number is turned into a charset name for g_convert, e.g. 1252 gives "CP1252".
  const std::string charset = "CP" + std::to_string(codepage);
  gchar* converted = g_convert(text, -1, "UTF-8", charset.c_str(), nullptr, nullptr, nullptr);
  // g_convert returns null when the charset is unknown or the bytes cannot be converted; both are
  // reported as a bad argument rather than stored.
  if (converted == nullptr) {
    throw WrapError(MSIDBWRAP_E_INVALID_ARGUMENT, "text in an unknown encoding");
  }
  // The glib allocation is copied into a std::string first and only then freed with g_free.
  std::string result(converted);
  g_free(converted);
  return result;
}

// File system paths stay bytes.
std::string Path(const char* path) { return path != nullptr ? std::string(path) : std::string(); }

// The message names what was missing, e.g. "missing action context", and becomes the thread's
// error text.
void RequirePointer(const void* p, const char* what) {
  if (p == nullptr) {
    throw WrapError(MSIDBWRAP_E_INVALID_ARGUMENT, std::string("missing ") + what);
  }
}

// A handle that was never issued, or was already closed, fails here with
// MSIDBWRAP_E_INVALID_HANDLE. The reference points at the object owned by the map's unique_ptr, so
// adding other handles does not move it; it lives until this handle is erased.
Package& Open(LibraryState& library, uint32_t handle) {
  auto& packages = library.packages;
  auto it = packages.find(handle);
  if (it == packages.end()) {
    throw WrapError(MSIDBWRAP_E_INVALID_HANDLE,
                    "no open database with handle " + std::to_string(handle));
  }
  return *it->second;
}

// Bundles the package with the action's LineContext; T converts each further text of the action in
// that package's code page.
struct Action {
  Package& package;
  LineContext line;
  std::string T(const char* text) const { return Text(text, package.Codepage()); }
};

// Checks the context pointer and the handle first. The feature and condition are converted in the
// package's code page, then handed with the component attributes to
// FeaturesAndComponents().Context. Its LineContext is what every row of the action is written
// with.
Action Resolve(LibraryState& library, const ActionContext* context) {
  RequirePointer(context, "action context");
  Package& package = Open(library, context->database);
  const int codepage = package.Codepage();
  return Action{package, package.FeaturesAndComponents().Context(Text(context->feature, codepage),
                                                                 Text(context->condition, codepage),
                                                                 context->componentAttributes)};
}

// 0 means no language and yields an empty text. Any other value must carry
// MSIDBWRAP_FILE_LANGUAGE_GIVEN and no bits besides that flag and the low 16 bits. Only those low
// bits become the decimal id, so the flag together with 1033 yields "1033" when the flag lies
// outside the low 16 bits.
std::string LanguageText(uint32_t language) {
  if (language == 0) return std::string();
  if ((language & ~(MSIDBWRAP_FILE_LANGUAGE_GIVEN | 0xFFFFu)) != 0 ||
      (language & MSIDBWRAP_FILE_LANGUAGE_GIVEN) == 0) {
    throw WrapError(MSIDBWRAP_E_INVALID_ARGUMENT,
                    "file language not understood: " + std::to_string(language));
  }
  return std::to_string(language & 0xFFFFu);
}

// The file information is required, while null paths and names become empty. An empty destination
// is what FileRequest reads as the target's root, and an empty target name is passed on as is.
FileRequest File(const Action& a, uint32_t diskId, const char* source, const char* destination,
                 const FileInfoRecord* info, const char* targetName, uint32_t attributes) {
  RequirePointer(info, "file information");
  return FileRequest{diskId,          a.T(source),        a.T(destination),
                     info->size,      a.T(info->version), LanguageText(info->language),
                     a.T(targetName), attributes};
}

// A null list or a count of 0 gives no entries without touching the entries pointer. Otherwise the
// pointer must be present, and each entry is converted in order; a null entry becomes an empty
// text.
std::vector<std::string> Entries(const Action& a, const AttributeList* list) {
  std::vector<std::string> entries;
  if (list == nullptr || list->count == 0) return entries;
  RequirePointer(list->entries, "attribute entries");
  for (uint32_t i = 0; i < list->count; ++i) entries.push_back(a.T(list->entries[i]));
  return entries;
}

// A null buffer just skips the copy. Otherwise at most MSIDBWRAP_BUFFER_SIZE - 1 bytes are copied
// and a terminating zero is added, so the caller's buffer must hold MSIDBWRAP_BUFFER_SIZE
// characters; longer texts are cut short without an error.
void CopyOut(const std::string& text, char* buffer) {
  if (buffer == nullptr) return;
  const std::size_t n = std::min<std::size_t>(text.size(), MSIDBWRAP_BUFFER_SIZE - 1);
  text.copy(buffer, n);
  buffer[n] = '\0';
}

// Unlike most texts here, a null summary text is refused instead of becoming empty. The text is
// converted in the open package's code page.
uint32_t SummaryText(const char* function, uint32_t database, int property, const char* text) {
  return Guard(function, [&](LibraryState& library) {
    RequirePointer(text, "summary text");
    Package& package = Open(library, database);
    package.SetSummaryText(property, Text(text, package.Codepage()));
    return uint32_t{MSIDBWRAP_OK};
  });
}

// Integer summary properties need no conversion; only the handle is checked.
uint32_t SummaryInt(const char* function, uint32_t database, int property, int32_t value) {
  return Guard(function, [&](LibraryState& library) {
    Open(library, database).SetSummaryInt(property, value);
    return uint32_t{MSIDBWRAP_OK};
  });
}

}  // namespace
}  // namespace ziv::msidbwrap

using namespace ziv::msidbwrap;

extern "C" {

// Stored in the shared library state under the lock, and treated as a database call, so it is
// observed and can be failed by injection.
uint32_t MSIDBWrap_SetCommitConst(int32_t value) {
  return Guard(__func__, [&](LibraryState& library) {
    library.commitConst = value;
    return uint32_t{MSIDBWRAP_OK};
  });
}

uint32_t MSIDBWrap_CreateMSIDatabaseWithInfo(const char* path, uint32_t* database,
                                             const char* manufacturer, const char* productName,
                                             const char* productCode, const char* productVersion,
                                             const char* language, const char* upgradeCode) {
  // The output is zeroed before Guard runs, so a failed call, including an injected failure,
  // leaves 0 rather than a stale handle.
  if (database != nullptr) *database = 0;
  return Guard(__func__, [&](LibraryState& library) {
    RequirePointer(database, "handle output");
    // The language text is converted once with the default code page just to pick the database's
    // code page. All product texts, the language among them, are then converted again in that code
    // page.
    const int codepage = CodepageForLanguageText(Text(language));
    library.kept.LetGo();  // it may be the very file about to be replaced
    const ProductInfo product{Text(manufacturer, codepage), Text(productName, codepage),
                              Text(productCode, codepage),  Text(productVersion, codepage),
                              Text(language, codepage),     Text(upgradeCode, codepage)};
    // The package is registered only after Create succeeds, so a failing create consumes no handle
    // and leaves nothing to close.
    std::unique_ptr<Package> package = Package::Create(Path(path), product);
    const bool overExisting = package->CreatedOverExisting();
    // Handles come from a counter that only increases, so a closed handle is not handed out again
    // by later creates.
    const uint32_t handle = library.nextHandle++;
    library.packages.emplace(handle, std::move(package));
    *database = handle;
    // The handle is stored and returned in both cases; replacing an existing file is reported only
    // through this distinct return code.
    return uint32_t{overExisting ? MSIDBWRAP_CREATED_OVER_EXISTING : MSIDBWRAP_OK};
  });
}

// Each summary setter only chooses the libmsi property id; SummaryText and SummaryInt do the
// checking, conversion and storing.
uint32_t MSIDBWrap_SetSummaryInfo_RevisionNumber(uint32_t database, const char* text) {
  return SummaryText(__func__, database, LIBMSI_PROPERTY_UUID, text);
}
uint32_t MSIDBWrap_SetSummaryInfo_Template(uint32_t database, const char* text) {
  return SummaryText(__func__, database, LIBMSI_PROPERTY_TEMPLATE, text);
}
uint32_t MSIDBWrap_SetSummaryInfo_Title(uint32_t database, const char* text) {
  return SummaryText(__func__, database, LIBMSI_PROPERTY_TITLE, text);
}
uint32_t MSIDBWrap_SetSummaryInfo_Subject(uint32_t database, const char* text) {
  return SummaryText(__func__, database, LIBMSI_PROPERTY_SUBJECT, text);
}
uint32_t MSIDBWrap_SetSummaryInfo_Keywords(uint32_t database, const char* text) {
  return SummaryText(__func__, database, LIBMSI_PROPERTY_KEYWORDS, text);
}
uint32_t MSIDBWrap_SetSummaryInfo_Author(uint32_t database, const char* text) {
  return SummaryText(__func__, database, LIBMSI_PROPERTY_AUTHOR, text);
}
uint32_t MSIDBWrap_SetSummaryInfo_Comments(uint32_t database, const char* text) {
  return SummaryText(__func__, database, LIBMSI_PROPERTY_COMMENTS, text);
}
uint32_t MSIDBWrap_SetSummaryInfo_CreatingApplication(uint32_t database, const char* text) {
  return SummaryText(__func__, database, LIBMSI_PROPERTY_APPNAME, text);
}
// The integer setters share SummaryInt. Word count is written to LIBMSI_PROPERTY_SOURCE and page
// count to LIBMSI_PROPERTY_VERSION.
uint32_t MSIDBWrap_SetSummaryInfo_WordCount(uint32_t database, int32_t value) {
  return SummaryInt(__func__, database, LIBMSI_PROPERTY_SOURCE, value);
}
uint32_t MSIDBWrap_SetSummaryInfo_PageCount(uint32_t database, int32_t value) {
  return SummaryInt(__func__, database, LIBMSI_PROPERTY_VERSION, value);
}
uint32_t MSIDBWrap_SetSummaryInfo_Security(uint32_t database, int32_t value) {
  return SummaryInt(__func__, database, LIBMSI_PROPERTY_SECURITY, value);
}

// When the name already exists, the stored name is copied out first and the call then fails with
// MSIDBWRAP_E_KEY_COLLISION. The caller gets the collision code together with the existing
// feature's name. A null featureBuffer just receives nothing.
uint32_t MSIDBWrap_CreateFeature(uint32_t database, const char* name, const char* title,
                                 int32_t level, char* featureBuffer) {
  return Guard(__func__, [&](LibraryState& library) {
    Package& package = Open(library, database);
    const std::string featureName = Text(name, package.Codepage());
    if (std::optional<std::string> existing =
            package.FeaturesAndComponents().FindFeature(featureName)) {
      CopyOut(*existing, featureBuffer);
      throw WrapError(MSIDBWRAP_E_KEY_COLLISION, "feature exists: " + featureName);
    }
    CopyOut(package.FeaturesAndComponents().CreateFeature(featureName,
                                                          Text(title, package.Codepage()), level),
            featureBuffer);
    return uint32_t{MSIDBWRAP_OK};
  });
}

uint32_t MSIDBWrap_CloseMSIDatabase(uint32_t database) {
  return Guard(__func__, [&](LibraryState& library) {
    // Checks the handle first, so an unknown handle fails with MSIDBWRAP_E_INVALID_HANDLE instead
    // of at() throwing out_of_range.
    Open(library, database);
    auto& packages = library.packages;
    // The handle is gone whatever the commit answers: the caller closes exactly once.
    std::unique_ptr<Package> package = std::move(packages.at(database));
    packages.erase(database);
    package->Close();
    // The closed database is handed to library.kept, where the path-based edits below can reach
    // it. It is let go again before the next create.
    library.kept.Keep(std::move(*package).TakeDatabase());
    return uint32_t{MSIDBWRAP_OK};
  });
}

// The registry value is required, and it is checked before the context is resolved. Its kind and
// the list mode are passed on unchecked here, and reserved is ignored.
uint32_t MSIDBWrap_SetRegistryEntryValue(const ActionContext* context, uint32_t root,
                                         const char* key, const char* valueName,
                                         const RegistryValue* value, uint32_t reserved,
                                         uint32_t listMode) {
  (void)reserved;
  return Guard(__func__, [&](LibraryState& library) {
    RequirePointer(value, "registry value");
    Action a = Resolve(library, context);
    a.package.Configuration().SetRegistryValue(a.line, root, a.T(key), a.T(valueName), value->kind,
                                               a.T(value->value), listMode);
    return uint32_t{MSIDBWRAP_OK};
  });
}

// Like every action call, this resolves the context first, so a bad context or handle fails before
// any row is written.
uint32_t MSIDBWrap_CreateFolder(const ActionContext* context, const char* folder) {
  return Guard(__func__, [&](LibraryState& library) {
    Action a = Resolve(library, context);
    a.package.Configuration().CreateFolder(a.line, a.T(folder));
    return uint32_t{MSIDBWRAP_OK};
  });
}

uint32_t MSIDBWrap_MoveLocalFiles(const ActionContext* context, const char* source,
                                  const char* destination, const char* newName, uint32_t mode) {
  return Guard(__func__, [&](LibraryState& library) {
    Action a = Resolve(library, context);
    a.package.Configuration().MoveFiles(a.line, a.T(source), a.T(destination), a.T(newName), mode);
    return uint32_t{MSIDBWRAP_OK};
  });
}

uint32_t MSIDBWrap_DeleteLocalFiles(const ActionContext* context, const char* path, uint32_t mode) {
  return Guard(__func__, [&](LibraryState& library) {
    Action a = Resolve(library, context);
    a.package.Configuration().DeleteFiles(a.line, a.T(path), mode);
    return uint32_t{MSIDBWRAP_OK};
  });
}

uint32_t MSIDBWrap_SetINIEntryValue(const ActionContext* context, const char* file,
                                    const char* section, const char* key, const char* value,
                                    uint32_t action) {
  return Guard(__func__, [&](LibraryState& library) {
    Action a = Resolve(library, context);
    a.package.Configuration().SetIniValue(a.line, a.T(file), a.T(section), a.T(key), a.T(value),
                                          action);
    return uint32_t{MSIDBWRAP_OK};
  });
}

uint32_t MSIDBWrap_SetEnvironment(const ActionContext* context, const char* name,
                                  const char* value) {
  return Guard(__func__, [&](LibraryState& library) {
    Action a = Resolve(library, context);
    a.package.Configuration().SetEnvironment(a.line, a.T(name), a.T(value));
    return uint32_t{MSIDBWRAP_OK};
  });
}

// The context is resolved even though the extension row does not take its line. Only feature,
// extension and other texts are used, and the icon stays a byte path.
uint32_t MSIDBWrap_CreateExtension(const ActionContext* context, const char* feature,
                                   const char* extension, const char* progId,
                                   const char* description, const char* icon, int32_t iconIndex,
                                   const char* fileReference) {
  return Guard(__func__, [&](LibraryState& library) {
    Action a = Resolve(library, context);
    a.package.FileTypes().CreateExtension(a.T(feature), a.T(extension), a.T(progId),
                                          a.T(description), Path(icon), iconIndex,
                                          a.T(fileReference));
    return uint32_t{MSIDBWRAP_OK};
  });
}

// Verbs also get no line context; resolving only checks the context and picks the package and code
// page.
uint32_t MSIDBWrap_CreateVerb(const ActionContext* context, const char* extension, const char* verb,
                              const char* command, const char* arguments, int32_t sequence) {
  return Guard(__func__, [&](LibraryState& library) {
    Action a = Resolve(library, context);
    a.package.FileTypes().CreateVerb(a.T(extension), a.T(verb), a.T(command), a.T(arguments),
                                     sequence);
    return uint32_t{MSIDBWRAP_OK};
  });
}

// reserved8 is ignored. The icon path stays bytes, while the other texts are converted.
uint32_t MSIDBWrap_CreateShortcut(const ActionContext* context, const char* shortcutPath,
                                  const char* target, const char* arguments,
                                  const char* workingFolder, const char* description,
                                  const char* icon, int32_t iconIndex, int32_t showCode,
                                  const void* reserved8, const char* fileReference) {
  (void)reserved8;
  return Guard(__func__, [&](LibraryState& library) {
    Action a = Resolve(library, context);
    a.package.FileTypes().CreateShortcut(a.line, a.T(shortcutPath), a.T(target), a.T(arguments),
                                         a.T(workingFolder), a.T(description), Path(icon),
                                         iconIndex, showCode, a.T(fileReference));
    return uint32_t{MSIDBWRAP_OK};
  });
}

uint32_t MSIDBWrap_InstallFile(const ActionContext* context, uint32_t diskId,
                               const char* sourcePath, const char* destinationFolder,
                               const FileInfoRecord* info, const char* targetName,
                               uint32_t fileAttributes, char* fileReference) {
  // The reference is emptied before Guard, so any failure leaves an empty string. Here the buffer
  // is required, unlike CopyOut's own tolerance of null.
  if (fileReference != nullptr) fileReference[0] = '\0';
  return Guard(__func__, [&](LibraryState& library) {
    RequirePointer(fileReference, "file reference buffer");
    Action a = Resolve(library, context);
    CopyOut(a.package.Files().InstallFile(a.line, File(a, diskId, sourcePath, destinationFolder,
                                                       info, targetName, fileAttributes)),
            fileReference);
    return uint32_t{MSIDBWRAP_OK};
  });
}

uint32_t MSIDBWrap_ControlService(const ActionContext* context, const char* name, uint32_t events,
                                  const char* arguments) {
  return Guard(__func__, [&](LibraryState& library) {
    Action a = Resolve(library, context);
    a.package.Services().ControlService(a.line, a.T(name), events, a.T(arguments));
    return uint32_t{MSIDBWRAP_OK};
  });
}

// One call fills both the file request and the service request from the same arguments, all
// converted in the package's code page.
uint32_t MSIDBWrap_InstallService(
    const ActionContext* context, uint32_t diskId, const char* sourcePath,
    const FileInfoRecord* info, const char* destinationFolder, const char* targetName,
    uint32_t fileAttributes, const char* name, const char* displayName, uint32_t serviceType,
    uint32_t startType, uint32_t errorControl, const char* loadOrderGroup, const char* dependencies,
    const char* startName, const char* password, const char* arguments, const char* description) {
  return Guard(__func__, [&](LibraryState& library) {
    Action a = Resolve(library, context);
    const ServiceRequest service{a.T(name),         a.T(displayName), serviceType,
                                 startType,         errorControl,     a.T(loadOrderGroup),
                                 a.T(dependencies), a.T(startName),   a.T(password),
                                 a.T(arguments),    a.T(description)};
    a.package.Services().InstallService(
        a.line, File(a, diskId, sourcePath, destinationFolder, info, targetName, fileAttributes),
        service);
    return uint32_t{MSIDBWRAP_OK};
  });
}

// The attribute entries are converted one by one; a missing list sends an empty vector.
uint32_t MSIDBWrap_InstallODBCDataSource(const ActionContext* context, const char* name,
                                         const char* driverDescription, uint32_t registration,
                                         const AttributeList* attributes) {
  return Guard(__func__, [&](LibraryState& library) {
    Action a = Resolve(library, context);
    a.package.Services().InstallOdbcDataSource(a.line, a.T(name), a.T(driverDescription),
                                               registration, Entries(a, attributes));
    return uint32_t{MSIDBWRAP_OK};
  });
}

uint32_t MSIDBWrap_InstallODBCDriver(const ActionContext* context, uint32_t diskId,
                                     const char* driverSource, const FileInfoRecord* driverInfo,
                                     const char* setupSource, const FileInfoRecord* setupInfo,
                                     const char* destinationFolder, const char* targetName,
                                     uint32_t fileAttributes, const char* description,
                                     const AttributeList* attributes) {
  return Guard(__func__, [&](LibraryState& library) {
    Action a = Resolve(library, context);
    std::optional<FileRequest> setup;
    // The setup file keeps its own name; the target name renames the driver only.
    if (setupSource != nullptr && setupSource[0] != '\0') {
      // setupInfo is required only when a setup source is given, because File checks it.
      setup = File(a, diskId, setupSource, destinationFolder, setupInfo, nullptr, fileAttributes);
    }
    a.package.Services().InstallOdbcDriver(
        a.line,
        File(a, diskId, driverSource, destinationFolder, driverInfo, targetName, fileAttributes),
        setup, a.T(description), Entries(a, attributes));
    return uint32_t{MSIDBWRAP_OK};
  });
}

uint32_t MSIDBWrap_InstallAssembly(const ActionContext* context, uint32_t diskId,
                                   const char* sourcePath, const FileInfoRecord* info,
                                   const char* destinationFolder, const char* targetName,
                                   uint32_t fileAttributes, const char* name, const char* version,
                                   const char* publicKeyToken, const char* culture,
                                   const char* fileVersion) {
  return Guard(__func__, [&](LibraryState& library) {
    Action a = Resolve(library, context);
    // Only a null destination selects the global case. An empty string is converted like any other
    // folder, and File turns the null into the empty destination that FileRequest reads as the
    // target root.
    const bool global = destinationFolder == nullptr;
    a.package.Services().InstallAssembly(
        a.line, File(a, diskId, sourcePath, destinationFolder, info, targetName, fileAttributes),
        global,
        AssemblyIdentity{a.T(name), a.T(version), a.T(publicKeyToken), a.T(culture),
                         a.T(fileVersion)});
    return uint32_t{MSIDBWRAP_OK};
  });
}

// Works on a database file by path through library.kept rather than by handle. Texts use the
// default code page, since no package is open to supply one. The name is required, while a null
// value becomes empty.
uint32_t velSetMSIProperty(const char* databasePath, const char* name, const char* value) {
  return Guard(__func__, [&](LibraryState& library) {
    RequirePointer(name, "property name");
    SetDatabaseProperty(library.kept, Path(databasePath), Text(name), Text(value));
    return uint32_t{MSIDBWRAP_OK};
  });
}

// Like the other path edits, this goes through library.kept, so it can act on the database kept by
// the last close.
uint32_t velDropMSITable(const char* databasePath, const char* table) {
  return Guard(__func__, [&](LibraryState& library) {
    DropDatabaseTable(library.kept, Path(databasePath), Text(table));
    return uint32_t{MSIDBWRAP_OK};
  });
}

uint32_t velAddMSIBinaryData(const char* databasePath, const char* filePath, const char* name) {
  return Guard(__func__, [&](LibraryState& library) {
    AddDatabaseBinary(library.kept, Path(databasePath), Path(filePath), Text(name));
    return uint32_t{MSIDBWRAP_OK};
  });
}

uint32_t velRemoveNullFileTableVersions(const char* databasePath) {
  return Guard(__func__, [&](LibraryState& library) {
    RemoveNullFileVersions(library.kept, Path(databasePath));
    return uint32_t{MSIDBWRAP_OK};
  });
}

// Runs as housekeeping: it is not observed and not counted by injection. A null or empty path is
// still refused with MSIDBWRAP_E_INVALID_ARGUMENT.
uint32_t MSIDBWrap_BeginPathEdits(const char* databasePath) {
  return Housekeeping([&](LibraryState& library) {
    const std::string path = Path(databasePath);
    if (path.empty()) throw WrapError(MSIDBWRAP_E_INVALID_ARGUMENT, "empty database path");
    library.kept.BeginBatch(path);
  });
}

// Ends the batch that BeginPathEdits started on library.kept; this is also unobserved
// housekeeping.
uint32_t MSIDBWrap_EndPathEdits(void) {
  return Housekeeping([](LibraryState& library) { library.kept.EndBatch(); });
}

// The code is discarded, so a failure here shows only in MSIDBWrap_LastErrorText on this thread.
void MSIDBWrap_ReleaseKeptDatabase(void) {
  Housekeeping([](LibraryState& library) { library.kept.Release(); });
}

// The pointer refers to this thread's text, which the thread's next call clears or replaces, so
// the text must be read before that call.
const char* MSIDBWrap_LastErrorText(void) { return tLastError.c_str(); }

// Bypasses Serve, so setting the countdown is itself neither observed nor counted. It takes the
// same lock as the calls it affects, and n of 0 switches injection off.
void MSIDBWrap_TestFailCall(uint32_t n, uint32_t code) {
  LibraryState& state = TheLibraryState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  state.failCountdown = n;
  state.failCode = code;
}

// A null observer turns observation off, since Serve only calls a non-null observer. userData is
// passed back unchanged with every observed call.
void MSIDBWrap_TestObserveCalls(MSIDBWrapCallObserver observer, void* userData) {
  LibraryState& state = TheLibraryState();
  std::lock_guard<std::recursive_mutex> lock(state.mutex);
  state.observer = observer;
  state.observerData = userData;
}

}  // extern "C"
