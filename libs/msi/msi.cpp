/*
 * Implements the installer's C database functions (open, views, fetch, modify, commit, records,
 * streams) on top of libmsi. Every open database, view and record lives in a process-wide
 * HandleTable that maps integer handles to shared objects, so a call that has found an object
 * keeps it alive even if its handle is closed meanwhile. A database opened for change is worked on
 * in a copy beside the file. Commits write that copy and carry it back over the original with its
 * storages' class ids restored. Views remember their database and table, so MsiViewModify can
 * replace _Streams rows.
 */
#include "libs/msi/msi.h"

#include "libs/compound/compound_storage.h"

#include <gio/gio.h>
#include <libmsi.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

namespace {

// GObject references held by the handle table.
struct ObjectRef {
  gpointer object = nullptr;
  explicit ObjectRef(gpointer o = nullptr) : object(o) {}
  // Copying takes a new reference rather than sharing one, so each copy releases its own; this is
  // how a View keeps the database alive after the database handle is closed.
  ObjectRef(const ObjectRef& other) : object(other.object ? g_object_ref(other.object) : nullptr) {}
  ObjectRef& operator=(const ObjectRef&) = delete;
  ~ObjectRef() {
    if (object) g_object_unref(object);
  }
};

// libmsi commits by writing "<path>.tmp" beside the file it opened, which can be taken
// (the patch wizard's work folder is named so). A database opened to be changed is
// therefore worked on in a private copy that each commit copies back.
// libmsi keeps a database's sub-storages (a patch's transforms) through a commit but not
// their class ids, by which the installer recognises a transform; they are put back.
bool RestoreClassIds(const std::string& committed, const ziv::compound::StorageNode& before) {
  // Only the root and its direct child storages are compared, children matched by name. The file
  // is rewritten only when some class id differed, and any failure while reading or writing gives
  // false.
  try {
    ziv::compound::StorageNode after = ziv::compound::ReadCompoundFile(committed);
    bool changed = after.classId != before.classId;
    after.classId = before.classId;
    for (ziv::compound::StorageNode& child : after.children) {
      const ziv::compound::StorageNode* old = before.Child(child.name);
      if (child.isStorage && old && old->isStorage && child.classId != old->classId) {
        child.classId = old->classId;
        changed = true;
      }
    }
    if (changed) ziv::compound::WriteCompoundFile(committed, after);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

struct WorkingCopy {
  std::string original;
  std::string copy;
  ziv::compound::StorageNode layout;  // the storages' class ids as opened
  bool RestoreClassIds(const std::string& committed) const {
    return ::RestoreClassIds(committed, layout);
  }
  ~WorkingCopy() {
    // The copy is deleted when the last Database entry that shares this WorkingCopy goes,
    // including on MsiOpenDatabaseA's failure returns.
    if (!copy.empty()) std::remove(copy.c_str());
  }
  bool CopyBack() const {
    // The committed copy is duplicated to "<copy>.part", its class ids are restored there, and
    // only then is it renamed over the original, so the original is replaced only by a finished
    // file; a failed copy or rename removes the part file.
    const std::string part = copy + ".part";
    std::error_code error;
    std::filesystem::copy_file(copy, part, std::filesystem::copy_options::overwrite_existing,
                               error);
    if (!error && !RestoreClassIds(part)) return false;
    if (!error) std::filesystem::rename(part, original, error);
    if (error) std::filesystem::remove(part, error);
    return !error;
  }
};

struct Database {
  ObjectRef db;
  bool direct = false;  // the installer's direct modes write without an explicit commit
  std::shared_ptr<WorkingCopy> working;  // for changes to an existing file
};

struct View {
  ObjectRef query;
  ObjectRef db;
  std::string table;  // the table named after FROM, for updates
};

struct StreamRead {
  std::vector<char> bytes;
  // Bytes already handed out by MsiRecordReadStream; the next read starts here.
  std::size_t offset = 0;
};

struct Record {
  ObjectRef record;
  // Streams read so far, keyed by field number, each loaded whole on first access.
  std::map<uint32_t, StreamRead> reads;
};

using Object = std::variant<Database, View, Record>;

// Handles are process-wide, as the installer's are.
class HandleTable {
 public:
  MSIHANDLE Add(Object object) {
    std::lock_guard lock(mutex_);
    // Handles are numbered upward from 1, so 0 is never given to an object and MsiCloseHandle can
    // accept it as "no handle".
    const MSIHANDLE handle = next_++;
    objects_.emplace(handle, std::make_shared<Object>(std::move(object)));
    return handle;
  }
  template <typename T>
  std::shared_ptr<Object> Find(MSIHANDLE handle) {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(handle);
    // A handle of another kind, such as a record handle passed as a view, counts as unknown. The
    // returned shared_ptr keeps the object alive after a concurrent Remove.
    if (it == objects_.end() || !std::holds_alternative<T>(*it->second)) return nullptr;
    return it->second;
  }
  // Removal only drops the table's pointer; the object is destroyed when the last holder lets go.
  std::shared_ptr<Object> Remove(MSIHANDLE handle) {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(handle);
    if (it == objects_.end()) return nullptr;
    auto object = it->second;
    objects_.erase(it);
    return object;
  }

 private:
  std::mutex mutex_;
  MSIHANDLE next_ = 1;
  std::map<MSIHANDLE, std::shared_ptr<Object>> objects_;
};

HandleTable& Handles() {
  static HandleTable table;
  return table;
}

// One place that turns a libmsi failure into a result code.
uint32_t ResultOf(GError* error, uint32_t fallback = MSI_ERROR_FUNCTION_FAILED) {
  // A non-null error is always freed here; codes outside the four mapped ones, and errors from
  // other domains, give the fallback.
  if (!error) return fallback;
  uint32_t result = fallback;
  if (error->domain == LIBMSI_RESULT_ERROR) {
    switch (error->code) {
      case LIBMSI_RESULT_INVALID_HANDLE:
        result = MSI_ERROR_INVALID_HANDLE;
        break;
      case LIBMSI_RESULT_INVALID_PARAMETER:
        result = MSI_ERROR_INVALID_PARAMETER;
        break;
      case LIBMSI_RESULT_OPEN_FAILED:
        result = MSI_ERROR_OPEN_FAILED;
        break;
      case LIBMSI_RESULT_BAD_QUERY_SYNTAX:
        result = MSI_ERROR_BAD_QUERY_SYNTAX;
        break;
      default:
        break;
    }
  }
  g_error_free(error);
  return result;
}

// The table a query reads, from the text after FROM (quoted or not).
std::string TableOfQuery(const std::string& query) {
  // Example: "SELECT `Name`, `Data` FROM `_Streams` WHERE `Name` = ?" gives "_Streams", and
  // "SELECT * FROM Media" gives "Media"; FROM is found case-insensitively, and a query without it
  // gives an empty name.
  std::string upper = query;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::size_t from = upper.find("FROM");
  if (from == std::string::npos) return {};
  std::size_t i = from + 4;
  while (i < query.size() && (query[i] == ' ' || query[i] == '`')) ++i;
  std::size_t end = i;
  while (end < query.size() && query[end] != ' ' && query[end] != '`' && query[end] != ',') ++end;
  return query.substr(i, end - i);
}

LibmsiRecord* RecordObject(Object& object) {
  // std::get throws if the object is not a Record; callers pass only objects found as records.
  return static_cast<LibmsiRecord*>(std::get<Record>(object).record.object);
}

}  // namespace

extern "C" {

uint32_t MsiOpenDatabaseA(const char* path, uintptr_t persist, MSIHANDLE* database) {
  if (!path || !database) return MSI_ERROR_INVALID_PARAMETER;
  *database = 0;
  // The patch-file bit is split off first, so what remains must be one of the open modes; any
  // other value is refused.
  const uintptr_t mode = persist & ~static_cast<uintptr_t>(MSIDBOPEN_PATCHFILE);
  unsigned flags = 0;
  switch (mode) {
    case MSIDBOPEN_READONLY:
      flags = LIBMSI_DB_FLAGS_READONLY;
      break;
    case MSIDBOPEN_TRANSACT:
    case MSIDBOPEN_DIRECT:
      flags = LIBMSI_DB_FLAGS_TRANSACT;
      break;
    case MSIDBOPEN_CREATE:
    case MSIDBOPEN_CREATEDIRECT:
      flags = LIBMSI_DB_FLAGS_CREATE;
      break;
    default:
      return MSI_ERROR_INVALID_PARAMETER;
  }
  if (persist & MSIDBOPEN_PATCHFILE) flags |= LIBMSI_DB_FLAGS_PATCH;
  std::shared_ptr<WorkingCopy> working;
  std::string openPath = path;
  // Transacted and direct opens work on a copy: mkstemp creates a uniquely named file beside the
  // database, the database is copied over it, and the original's storage layout is kept for the
  // class ids restored on each copy-back. Create modes open the path itself.
  if (mode == MSIDBOPEN_TRANSACT || mode == MSIDBOPEN_DIRECT) {
    working = std::make_shared<WorkingCopy>();
    working->original = path;
    std::string pattern = std::string(path) + ".work-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return MSI_ERROR_OPEN_FAILED;
    close(fd);
    // Set only once the file exists, so the WorkingCopy destructor removes it on the failure
    // returns below.
    working->copy = pattern;
    std::error_code copyError;
    std::filesystem::copy_file(path, pattern, std::filesystem::copy_options::overwrite_existing,
                               copyError);
    if (copyError) return MSI_ERROR_OPEN_FAILED;
    try {
      working->layout = ziv::compound::ReadCompoundFile(path);
    } catch (const std::exception&) {
      return MSI_ERROR_OPEN_FAILED;
    }
    openPath = pattern;
  }
  GError* error = nullptr;
  LibmsiDatabase* db = libmsi_database_new(openPath.c_str(), flags, nullptr, &error);
  if (!db) return ResultOf(error, MSI_ERROR_OPEN_FAILED);
  if (error) g_error_free(error);
  // direct marks the modes whose changes MsiCloseHandle commits.
  Database entry{ObjectRef(db), mode == MSIDBOPEN_DIRECT || mode == MSIDBOPEN_CREATEDIRECT,
                 working};
  *database = Handles().Add(std::move(entry));
  return MSI_ERROR_SUCCESS;
}

uint32_t MsiDatabaseOpenViewA(MSIHANDLE database, const char* query, MSIHANDLE* view) {
  if (!query || !view) return MSI_ERROR_INVALID_PARAMETER;
  *view = 0;
  auto object = Handles().Find<Database>(database);
  if (!object) return MSI_ERROR_INVALID_HANDLE;
  auto* db = static_cast<LibmsiDatabase*>(std::get<Database>(*object).db.object);
  GError* error = nullptr;
  LibmsiQuery* q = libmsi_query_new(db, query, &error);
  if (!q) return ResultOf(error, MSI_ERROR_BAD_QUERY_SYNTAX);
  if (error) g_error_free(error);
  *view = Handles().Add(View{ObjectRef(q), std::get<Database>(*object).db, TableOfQuery(query)});
  return MSI_ERROR_SUCCESS;
}

uint32_t MsiDatabaseCommit(MSIHANDLE database) {
  auto object = Handles().Find<Database>(database);
  if (!object) return MSI_ERROR_INVALID_HANDLE;
  GError* error = nullptr;
  const Database& entry = std::get<Database>(*object);
  if (!libmsi_database_commit(static_cast<LibmsiDatabase*>(entry.db.object), &error)) {
    return ResultOf(error);
  }
  // The commit writes the working copy, and CopyBack then carries it to the original path; a
  // database without a working copy (create modes) is committed in place.
  if (entry.working && !entry.working->CopyBack()) return MSI_ERROR_FUNCTION_FAILED;
  return MSI_ERROR_SUCCESS;
}

uint32_t MsiViewExecute(MSIHANDLE view, MSIHANDLE record) {
  auto object = Handles().Find<View>(view);
  if (!object) return MSI_ERROR_INVALID_HANDLE;
  std::shared_ptr<Object> parameters;
  // Handle 0 runs the query without parameters.
  if (record != 0) {
    parameters = Handles().Find<Record>(record);
    if (!parameters) return MSI_ERROR_INVALID_HANDLE;
  }
  GError* error = nullptr;
  auto* q = static_cast<LibmsiQuery*>(std::get<View>(*object).query.object);
  if (!libmsi_query_execute(q, parameters ? RecordObject(*parameters) : nullptr, &error)) {
    return ResultOf(error);
  }
  return MSI_ERROR_SUCCESS;
}

uint32_t MsiViewFetch(MSIHANDLE view, MSIHANDLE* record) {
  if (!record) return MSI_ERROR_INVALID_PARAMETER;
  *record = 0;
  auto object = Handles().Find<View>(view);
  if (!object) return MSI_ERROR_INVALID_HANDLE;
  GError* error = nullptr;
  LibmsiRecord* rec =
      libmsi_query_fetch(static_cast<LibmsiQuery*>(std::get<View>(*object).query.object), &error);
  if (error) g_error_free(error);
  // Both the end of the rows and a failed fetch return MSI_ERROR_NO_MORE_ITEMS.
  if (!rec) return MSI_ERROR_NO_MORE_ITEMS;
  *record = Handles().Add(Record{ObjectRef(rec), {}});
  return MSI_ERROR_SUCCESS;
}

uint32_t MsiViewModify(MSIHANDLE view, int mode, MSIHANDLE record) {
  auto viewObject = Handles().Find<View>(view);
  auto recordObject = Handles().Find<Record>(record);
  if (!viewObject || !recordObject) return MSI_ERROR_INVALID_HANDLE;
  const View& v = std::get<View>(*viewObject);
  // Only updates of _Streams rows are handled; the view's table comes from its query text.
  if (mode != MSIMODIFY_UPDATE || v.table != "_Streams") return MSI_ERROR_CALL_NOT_IMPLEMENTED;
  auto* db = static_cast<LibmsiDatabase*>(v.db.object);
  LibmsiRecord* rec = RecordObject(*recordObject);
  // Field 1 holds the stream name; the whole record is then inserted as the new Name and Data.
  gchar* name = libmsi_record_get_string(rec, 1);
  if (!name) return MSI_ERROR_FUNCTION_FAILED;
  // A stream row is replaced whole: the old one goes, the row with its new data comes.
  GError* error = nullptr;
  LibmsiQuery* remove = libmsi_query_new(db, "DELETE FROM `_Streams` WHERE `Name` = ?", &error);
  LibmsiRecord* key = libmsi_record_new(1);
  libmsi_record_set_string(key, 1, name);
  g_free(name);
  bool ok = remove && libmsi_query_execute(remove, key, &error);
  if (remove) g_object_unref(remove);
  g_object_unref(key);
  if (!ok) return ResultOf(error);
  LibmsiQuery* insert =
      libmsi_query_new(db, "INSERT INTO `_Streams` (`Name`, `Data`) VALUES (?, ?)", &error);
  ok = insert && libmsi_query_execute(insert, rec, &error);
  if (insert) g_object_unref(insert);
  if (!ok) return ResultOf(error);
  return MSI_ERROR_SUCCESS;
}

// Closing a view leaves its handle valid; only MsiCloseHandle releases it.
uint32_t MsiViewClose(MSIHANDLE view) {
  auto object = Handles().Find<View>(view);
  if (!object) return MSI_ERROR_INVALID_HANDLE;
  GError* error = nullptr;
  if (!libmsi_query_close(static_cast<LibmsiQuery*>(std::get<View>(*object).query.object),
                          &error)) {
    return ResultOf(error);
  }
  return MSI_ERROR_SUCCESS;
}

uint32_t MsiCloseHandle(MSIHANDLE handle) {
  if (handle == 0) return MSI_ERROR_SUCCESS;
  auto object = Handles().Remove(handle);
  if (!object) return MSI_ERROR_INVALID_HANDLE;
  // Direct-mode databases commit and copy back when their handle closes, after the handle has
  // already left the table.
  if (auto* db = std::get_if<Database>(object.get()); db && db->direct) {
    if (libmsi_database_commit(static_cast<LibmsiDatabase*>(db->db.object), nullptr) &&
        db->working) {
      db->working->CopyBack();
    }
  }
  return MSI_ERROR_SUCCESS;
}

MSIHANDLE MsiCreateRecord(uint32_t fieldCount) {
  LibmsiRecord* rec = libmsi_record_new(fieldCount);
  if (!rec) return 0;
  return Handles().Add(Record{ObjectRef(rec), {}});
}

uint32_t MsiRecordSetStringA(MSIHANDLE record, uint32_t field, const char* value) {
  auto object = Handles().Find<Record>(record);
  if (!object) return MSI_ERROR_INVALID_HANDLE;
  // A null value is stored as an empty string.
  if (!libmsi_record_set_string(RecordObject(*object), field, value ? value : "")) {
    return MSI_ERROR_INVALID_PARAMETER;
  }
  return MSI_ERROR_SUCCESS;
}

uint32_t MsiRecordSetInteger(MSIHANDLE record, uint32_t field, int32_t value) {
  auto object = Handles().Find<Record>(record);
  if (!object) return MSI_ERROR_INVALID_HANDLE;
  LibmsiRecord* rec = RecordObject(*object);
  if (field > libmsi_record_get_field_count(rec)) return MSI_ERROR_INVALID_PARAMETER;
  // libmsi has no integer for null: a null field is one without a value.
  if (value == MSI_NULL_INTEGER) {
    libmsi_record_set_string(rec, field, nullptr);
    return MSI_ERROR_SUCCESS;
  }
  if (!libmsi_record_set_int(rec, field, value)) return MSI_ERROR_INVALID_PARAMETER;
  return MSI_ERROR_SUCCESS;
}

uint32_t MsiRecordGetStringA(MSIHANDLE record, uint32_t field, char* buffer, uint32_t* size) {
  if (!size) return MSI_ERROR_INVALID_PARAMETER;
  auto object = Handles().Find<Record>(record);
  if (!object) return MSI_ERROR_INVALID_HANDLE;
  LibmsiRecord* rec = RecordObject(*object);
  if (field > libmsi_record_get_field_count(rec)) return MSI_ERROR_INVALID_PARAMETER;
  gchar* text = libmsi_record_get_string(rec, field);
  const std::string value = text ? text : "";
  g_free(text);
  // *size goes in as the buffer's capacity, terminator included, and comes back as the value's
  // length. Example: for "abc" with *size 3, "ab" and a terminator are written and
  // MSI_ERROR_MORE_DATA returns with *size 3; with *size 4 the whole value fits. Without a buffer
  // only the length is reported, with success only for an empty value and zero capacity.
  const uint32_t capacity = *size;
  *size = static_cast<uint32_t>(value.size());
  if (!buffer) return capacity == 0 && value.empty() ? MSI_ERROR_SUCCESS : MSI_ERROR_MORE_DATA;
  if (capacity == 0) return MSI_ERROR_MORE_DATA;
  const std::size_t copied = std::min<std::size_t>(value.size(), capacity - 1);
  std::memcpy(buffer, value.data(), copied);
  buffer[copied] = '\0';
  return copied < value.size() ? MSI_ERROR_MORE_DATA : MSI_ERROR_SUCCESS;
}

uint32_t MsiRecordReadStream(MSIHANDLE record, uint32_t field, char* buffer, uint32_t* size) {
  if (!size) return MSI_ERROR_INVALID_PARAMETER;
  auto object = Handles().Find<Record>(record);
  if (!object) return MSI_ERROR_INVALID_HANDLE;
  Record& r = std::get<Record>(*object);
  auto it = r.reads.find(field);
  // The first read of a field loads its whole stream into memory, and later reads continue from
  // the saved offset. Example: a 100000-byte stream read with *size 65536 returns 65536 bytes,
  // then 34464, then 0.
  if (it == r.reads.end()) {
    GInputStream* in = libmsi_record_get_stream(RecordObject(*object), field);
    if (!in) return MSI_ERROR_INVALID_PARAMETER;
    StreamRead read;
    char chunk[65536];
    bool ok = true;
    for (;;) {
      const gssize got = g_input_stream_read(in, chunk, sizeof chunk, nullptr, nullptr);
      if (got < 0) {
        ok = false;
        break;
      }
      if (got == 0) break;
      read.bytes.insert(read.bytes.end(), chunk, chunk + got);
    }
    g_object_unref(in);
    if (!ok) return MSI_ERROR_FUNCTION_FAILED;
    it = r.reads.emplace(field, std::move(read)).first;
  }
  StreamRead& read = it->second;
  const std::size_t remaining = read.bytes.size() - read.offset;
  // Without a buffer, *size reports the bytes still unread, capped at UINT32_MAX, and nothing is
  // consumed.
  if (!buffer) {
    *size = static_cast<uint32_t>(std::min<std::size_t>(remaining, UINT32_MAX));
    return MSI_ERROR_SUCCESS;
  }
  const std::size_t copied = std::min<std::size_t>(remaining, *size);
  std::memcpy(buffer, read.bytes.data() + read.offset, copied);
  read.offset += copied;
  *size = static_cast<uint32_t>(copied);
  return MSI_ERROR_SUCCESS;
}

uint32_t MsiRecordSetStreamA(MSIHANDLE record, uint32_t field, const char* filePath) {
  if (!filePath) return MSI_ERROR_INVALID_PARAMETER;
  auto object = Handles().Find<Record>(record);
  if (!object) return MSI_ERROR_INVALID_HANDLE;
  // Forgets any partial read of the field, so a later MsiRecordReadStream starts the new stream
  // from its beginning.
  std::get<Record>(*object).reads.erase(field);
  if (!libmsi_record_load_stream(RecordObject(*object), field, filePath)) {
    return MSI_ERROR_FUNCTION_FAILED;
  }
  return MSI_ERROR_SUCCESS;
}

}  // extern "C"
