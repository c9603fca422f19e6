/*
 * Gives a plug-in a table of C host functions that work on one libmsi database. HostSession owns
 * the queries and records the plug-in opens, keyed by integer handles in handles_, and keeps
 * running_ as the set of views executed but not yet closed. Each host function goes through Serve,
 * which accepts only the host table of the session activated on the calling thread and turns
 * exceptions into codes. A view must be executed before it can be fetched from. Closing a handle
 * or destroying the session closes running views before their reference is dropped.
 */
#include "libs/kext/host_session.h"

#include <glib-object.h>
#include <libmsi.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <new>
#include <string>

namespace ziv::kext {
namespace {

// The session whose plug-in is running on this thread. Only compared against, so a host
// pointer that is not the session's own is refused without being read.
thread_local HostSession* tActive = nullptr;

// Runs one host call behind the exception barrier.
template <typename Body>
uint32_t Serve(const ZivPlugHost* host, Body&& body) noexcept {
  // Both the lookup and the body run inside the barrier: bad_alloc gives ZIVPLUG_E_OUT_OF_MEMORY
  // and anything else ZIVPLUG_E_INTERNAL.
  try {
    HostSession* session = HostSession::Find(host);
    if (session == nullptr) return ZIVPLUG_E_INVALID_HANDLE;
    return body(*session);
  } catch (const std::bad_alloc&) {
    return ZIVPLUG_E_OUT_OF_MEMORY;
  } catch (...) {
    return ZIVPLUG_E_INTERNAL;
  }
}

// Takes ownership of the error and frees it; with no error the given code is returned. Syntax,
// field and table errors map to ZIVPLUG_E_BAD_QUERY, memory errors to ZIVPLUG_E_OUT_OF_MEMORY, and
// the rest to ZIVPLUG_E_FUNCTION_FAILED.
uint32_t CodeOf(GError* error, uint32_t otherwise) {
  if (error == nullptr) return otherwise;
  const int code = error->code;
  g_error_free(error);
  switch (code) {
    case LIBMSI_RESULT_BAD_QUERY_SYNTAX:
    case LIBMSI_RESULT_INVALID_FIELD:
    case LIBMSI_RESULT_INVALID_TABLE:
      return ZIVPLUG_E_BAD_QUERY;
    case LIBMSI_RESULT_NOT_ENOUGH_MEMORY:
    case LIBMSI_RESULT_OUTOFMEMORY:
      return ZIVPLUG_E_OUT_OF_MEMORY;
    default:
      return ZIVPLUG_E_FUNCTION_FAILED;
  }
}

// A field number the record has.
bool HasField(LibmsiRecord* record, uint32_t field) {
  // Fields are numbered from 1 up to the count, so field 0 is refused.
  return field >= 1 && field <= libmsi_record_get_field_count(record);
}

uint32_t OpenView(const ZivPlugHost* host, ZivPlugHandle database, const char* query,
                  ZivPlugHandle* view) {
  return Serve(host, [&](HostSession& session) -> uint32_t {
    if (!session.IsDatabase(database)) return ZIVPLUG_E_INVALID_HANDLE;
    if (query == nullptr || view == nullptr) return ZIVPLUG_E_INVALID_ARGUMENT;
    *view = 0;
    GError* error = nullptr;
    LibmsiQuery* made = libmsi_query_new(session.Database(), query, &error);
    if (made == nullptr) return CodeOf(error, ZIVPLUG_E_BAD_QUERY);
    // A query that was made may still come with an error object; it is freed and ignored.
    if (error != nullptr) g_error_free(error);
    *view = session.AddView(made);
    return ZIVPLUG_OK;
  });
}

uint32_t ViewExecute(const ZivPlugHost* host, ZivPlugHandle view, ZivPlugHandle record) {
  return Serve(host, [&](HostSession& session) -> uint32_t {
    LibmsiQuery* query = session.View(view);
    if (query == nullptr) return ZIVPLUG_E_INVALID_HANDLE;
    LibmsiRecord* parameters = nullptr;
    if (record != 0) {
      parameters = session.Record(record);
      if (parameters == nullptr) return ZIVPLUG_E_INVALID_HANDLE;
    }
    GError* error = nullptr;
    // A view run again starts over, as after a close.
    if (session.Running(view)) {
      // The error of this implicit close is ignored.
      libmsi_query_close(query, nullptr);
      session.SetRunning(view, false);
    }
    // A failed execute leaves the view not running, so ViewFetch refuses it.
    if (!libmsi_query_execute(query, parameters, &error)) {
      return CodeOf(error, ZIVPLUG_E_FUNCTION_FAILED);
    }
    if (error != nullptr) g_error_free(error);
    session.SetRunning(view, true);
    return ZIVPLUG_OK;
  });
}

uint32_t ViewFetch(const ZivPlugHost* host, ZivPlugHandle view, ZivPlugHandle* record) {
  return Serve(host, [&](HostSession& session) -> uint32_t {
    LibmsiQuery* query = session.View(view);
    if (query == nullptr) return ZIVPLUG_E_INVALID_HANDLE;
    if (record == nullptr) return ZIVPLUG_E_INVALID_ARGUMENT;
    *record = 0;
    // Fetching before an execute, or after a close, is refused.
    if (!session.Running(view)) return ZIVPLUG_E_FUNCTION_FAILED;
    GError* error = nullptr;
    LibmsiRecord* row = libmsi_query_fetch(query, &error);
    if (row == nullptr) {
      // A null row with no error marks the end of the rows rather than a failure.
      if (error == nullptr) return ZIVPLUG_NO_MORE_ITEMS;
      return CodeOf(error, ZIVPLUG_E_FUNCTION_FAILED);
    }
    if (error != nullptr) g_error_free(error);
    *record = session.AddRecord(row);
    return ZIVPLUG_OK;
  });
}

uint32_t ViewClose(const ZivPlugHost* host, ZivPlugHandle view) {
  return Serve(host, [&](HostSession& session) -> uint32_t {
    LibmsiQuery* query = session.View(view);
    if (query == nullptr) return ZIVPLUG_E_INVALID_HANDLE;
    if (!session.Running(view)) return ZIVPLUG_OK;
    session.SetRunning(view, false);
    GError* error = nullptr;
    if (!libmsi_query_close(query, &error)) return CodeOf(error, ZIVPLUG_E_FUNCTION_FAILED);
    if (error != nullptr) g_error_free(error);
    return ZIVPLUG_OK;
  });
}

uint32_t CreateRecord(const ZivPlugHost* host, uint32_t fieldCount, ZivPlugHandle* record) {
  return Serve(host, [&](HostSession& session) -> uint32_t {
    // Records hold 1 to 65535 fields.
    if (record == nullptr || fieldCount == 0 || fieldCount > 65535) {
      return ZIVPLUG_E_INVALID_ARGUMENT;
    }
    *record = 0;
    LibmsiRecord* made = libmsi_record_new(fieldCount);
    if (made == nullptr) return ZIVPLUG_E_OUT_OF_MEMORY;
    *record = session.AddRecord(made);
    return ZIVPLUG_OK;
  });
}

uint32_t RecordFieldCount(const ZivPlugHost* host, ZivPlugHandle record, uint32_t* count) {
  return Serve(host, [&](HostSession& session) -> uint32_t {
    LibmsiRecord* rec = session.Record(record);
    if (rec == nullptr) return ZIVPLUG_E_INVALID_HANDLE;
    if (count == nullptr) return ZIVPLUG_E_INVALID_ARGUMENT;
    *count = libmsi_record_get_field_count(rec);
    return ZIVPLUG_OK;
  });
}

uint32_t RecordSetString(const ZivPlugHost* host, ZivPlugHandle record, uint32_t field,
                         const char* value) {
  return Serve(host, [&](HostSession& session) -> uint32_t {
    LibmsiRecord* rec = session.Record(record);
    if (rec == nullptr) return ZIVPLUG_E_INVALID_HANDLE;
    if (!HasField(rec, field)) return ZIVPLUG_E_INVALID_ARGUMENT;
    // A non-null value must be valid UTF-8 that the database's code page can hold; null is passed
    // on as it is.
    if (value != nullptr && !session.Storable(value)) return ZIVPLUG_E_INVALID_ARGUMENT;
    return libmsi_record_set_string(rec, field, value) ? ZIVPLUG_OK : ZIVPLUG_E_FUNCTION_FAILED;
  });
}

uint32_t RecordSetInteger(const ZivPlugHost* host, ZivPlugHandle record, uint32_t field,
                          int32_t value) {
  return Serve(host, [&](HostSession& session) -> uint32_t {
    LibmsiRecord* rec = session.Record(record);
    if (rec == nullptr) return ZIVPLUG_E_INVALID_HANDLE;
    if (!HasField(rec, field)) return ZIVPLUG_E_INVALID_ARGUMENT;
    return libmsi_record_set_int(rec, field, value) ? ZIVPLUG_OK : ZIVPLUG_E_FUNCTION_FAILED;
  });
}

uint32_t RecordGetString(const ZivPlugHost* host, ZivPlugHandle record, uint32_t field,
                         char* buffer, uint32_t* size) {
  return Serve(host, [&](HostSession& session) -> uint32_t {
    LibmsiRecord* rec = session.Record(record);
    if (rec == nullptr) return ZIVPLUG_E_INVALID_HANDLE;
    // buffer may be null only when *size is 0, which asks for the length alone.
    if (size == nullptr || (buffer == nullptr && *size != 0) || !HasField(rec, field)) {
      return ZIVPLUG_E_INVALID_ARGUMENT;
    }
    gchar* text = libmsi_record_get_string(rec, field);
    const std::string value = text != nullptr ? text : "";
    g_free(text);
    const uint32_t capacity = *size;
    *size = static_cast<uint32_t>(value.size());
    // With a capacity of 0 nothing is written and the length is reported; only an empty value with
    // a buffer counts as success.
    if (capacity == 0) return value.empty() && buffer != nullptr ? ZIVPLUG_OK : ZIVPLUG_E_MORE_DATA;
    // One byte is kept for the terminator. For "abcdef" with capacity 4, "abc" is copied, *size
    // becomes 6 and ZIVPLUG_E_MORE_DATA is returned; capacity 7 copies all six bytes.
    const std::size_t copied = std::min<std::size_t>(value.size(), capacity - 1);
    std::memcpy(buffer, value.data(), copied);
    buffer[copied] = '\0';
    return copied == value.size() ? ZIVPLUG_OK : ZIVPLUG_E_MORE_DATA;
  });
}

uint32_t RecordGetInteger(const ZivPlugHost* host, ZivPlugHandle record, uint32_t field,
                          int32_t* value) {
  return Serve(host, [&](HostSession& session) -> uint32_t {
    LibmsiRecord* rec = session.Record(record);
    if (rec == nullptr) return ZIVPLUG_E_INVALID_HANDLE;
    if (value == nullptr || !HasField(rec, field)) return ZIVPLUG_E_INVALID_ARGUMENT;
    *value = libmsi_record_get_int(rec, field);
    return ZIVPLUG_OK;
  });
}

uint32_t RecordIsNull(const ZivPlugHost* host, ZivPlugHandle record, uint32_t field,
                      int32_t* isNull) {
  return Serve(host, [&](HostSession& session) -> uint32_t {
    LibmsiRecord* rec = session.Record(record);
    if (rec == nullptr) return ZIVPLUG_E_INVALID_HANDLE;
    if (isNull == nullptr || !HasField(rec, field)) return ZIVPLUG_E_INVALID_ARGUMENT;
    *isNull = libmsi_record_is_null(rec, field) ? 1 : 0;
    return ZIVPLUG_OK;
  });
}

uint32_t CloseHandle(const ZivPlugHost* host, ZivPlugHandle handle) {
  return Serve(host, [&](HostSession& session) -> uint32_t {
    // Closes views and records alike; an unknown handle gives ZIVPLUG_E_INVALID_HANDLE.
    return session.Close(handle) ? ZIVPLUG_OK : ZIVPLUG_E_INVALID_HANDLE;
  });
}

}  // namespace

// The table is filled in the member order of ZivPlugHost: version, size, then the functions.
HostSession::HostSession(uint32_t database, LibmsiDatabase* db, int32_t codepage)
    : host_{ZIVPLUG_INTERFACE_VERSION,
            sizeof(ZivPlugHost),
            OpenView,
            ViewExecute,
            ViewFetch,
            ViewClose,
            CreateRecord,
            RecordFieldCount,
            RecordSetString,
            RecordSetInteger,
            RecordGetString,
            RecordGetInteger,
            RecordIsNull,
            CloseHandle},
      database_(database),
      db_(db),
      codepage_(codepage) {}

// Invalid UTF-8 is refused. Pure ASCII, code page 0 and 65001 pass without conversion; otherwise
// the text must convert to "CP" plus the number, for example "CP1252".
bool HostSession::Storable(const char* text) const {
  if (!g_utf8_validate(text, -1, nullptr)) return false;
  bool ascii = true;
  for (const char* c = text; *c != '\0'; ++c)
    ascii = ascii && static_cast<unsigned char>(*c) < 0x80;
  if (ascii || codepage_ == 0 || codepage_ == 65001) return true;
  // A text the code page cannot hold would reach the database damaged.
  const std::string charset = "CP" + std::to_string(codepage_);
  gchar* converted = g_convert(text, -1, charset.c_str(), "UTF-8", nullptr, nullptr, nullptr);
  const bool fits = converted != nullptr;
  g_free(converted);
  return fits;
}

HostSession::~HostSession() {
  // Views first: a query may still hold the records of its run.
  for (const auto& [handle, object] : handles_) {
    // Running views are closed before their reference is dropped.
    if (std::holds_alternative<LibmsiQuery*>(object)) Release(object, Running(handle));
  }
  for (const auto& [handle, object] : handles_) {
    if (std::holds_alternative<LibmsiRecord*>(object)) Release(object, false);
  }
}

// Saves the previous active session so nested activations unwind in reverse order.
HostSession::Activation::Activation(HostSession& session) : previous_(tActive) {
  tActive = &session;
}

HostSession::Activation::~Activation() { tActive = previous_; }

// Only pointer identity with the active session's own table is checked.
HostSession* HostSession::Find(const ZivPlugHost* host) {
  if (tActive == nullptr || host != &tActive->host_) return nullptr;
  return tActive;
}

// Null when the handle is unknown or names a record; Record below does the reverse.
LibmsiQuery* HostSession::View(ZivPlugHandle handle) const {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return nullptr;
  const auto* query = std::get_if<LibmsiQuery*>(&it->second);
  return query != nullptr ? *query : nullptr;
}

LibmsiRecord* HostSession::Record(ZivPlugHandle handle) const {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return nullptr;
  const auto* record = std::get_if<LibmsiRecord*>(&it->second);
  return record != nullptr ? *record : nullptr;
}

ZivPlugHandle HostSession::AddView(LibmsiQuery* query) { return Add(query); }
ZivPlugHandle HostSession::AddRecord(LibmsiRecord* record) { return Add(record); }

ZivPlugHandle HostSession::Add(Object object) {
  // Never 0 and never the database's number, so no handle means two things.
  while (next_ == 0 || next_ == database_) ++next_;
  const ZivPlugHandle handle = next_++;
  // If storing fails, the object is released before rethrowing, so it is not leaked.
  try {
    handles_.emplace(handle, object);
  } catch (...) {
    Release(object, false);
    throw;
  }
  return handle;
}

void HostSession::SetRunning(ZivPlugHandle view, bool running) {
  if (running) {
    running_.insert(view);
  } else {
    running_.erase(view);
  }
}

// Releases the object, closing a running view first, then forgets the handle in both maps.
bool HostSession::Close(ZivPlugHandle handle) {
  const auto it = handles_.find(handle);
  if (it == handles_.end()) return false;
  Release(it->second, Running(handle));
  running_.erase(handle);
  handles_.erase(it);
  return true;
}

// Only a running query is closed, ignoring its error; then one reference is dropped for either
// kind.
void HostSession::Release(const Object& object, bool running) {
  std::visit(
      [running](auto* pointer) {
        if constexpr (std::is_same_v<decltype(pointer), LibmsiQuery*>) {
          if (running) libmsi_query_close(pointer, nullptr);
        }
        g_object_unref(pointer);
      },
      object);
}

}  // namespace ziv::kext
