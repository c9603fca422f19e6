// The database calls of one plug-in call: the host table handed to the plug-in and the
// handles it gave out, all released when the call ends.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <variant>

#include "kit/sdk/ziveredu_plugin.h"

typedef struct _LibmsiDatabase LibmsiDatabase;
typedef struct _LibmsiQuery LibmsiQuery;
typedef struct _LibmsiRecord LibmsiRecord;

namespace ziv::kext {

class HostSession {
 public:
  // database: the handle the plug-in receives; db: the libmsi database behind it, whose
  // texts must fit the Windows code page (0: any text).
  HostSession(uint32_t database, LibmsiDatabase* db, int32_t codepage);
  HostSession(const HostSession&) = delete;
  HostSession& operator=(const HostSession&) = delete;
  // Closes the views and records the plug-in left open.
  ~HostSession();

  // Valid while the session is the thread's active one (see Activation).
  [[nodiscard]] const ZivPlugHost* Host() const { return &host_; }

  // Makes the session the one the host calls of this thread answer to, for its lifetime.
  class Activation {
   public:
    explicit Activation(HostSession& session);
    Activation(const Activation&) = delete;
    Activation& operator=(const Activation&) = delete;
    ~Activation();

   private:
    HostSession* previous_;
  };

  // The active session, when host is its table; null for any other pointer, which is
  // never read.
  static HostSession* Find(const ZivPlugHost* host);

  [[nodiscard]] bool IsDatabase(ZivPlugHandle handle) const {
    return handle != 0 && handle == database_;
  }
  [[nodiscard]] LibmsiDatabase* Database() const { return db_; }
  // Whether the database can store the UTF-8 text without losing characters.
  [[nodiscard]] bool Storable(const char* text) const;

  // The object behind a handle of that kind, or null.
  [[nodiscard]] LibmsiQuery* View(ZivPlugHandle handle) const;
  [[nodiscard]] LibmsiRecord* Record(ZivPlugHandle handle) const;
  // Takes over one reference.
  ZivPlugHandle AddView(LibmsiQuery* query);
  ZivPlugHandle AddRecord(LibmsiRecord* record);
  // False when the handle is no view or record of this session.
  bool Close(ZivPlugHandle handle);
  // A view fetches only while it runs: between its execution and its close.
  void SetRunning(ZivPlugHandle view, bool running);
  [[nodiscard]] bool Running(ZivPlugHandle view) const { return running_.count(view) != 0; }

 private:
  using Object = std::variant<LibmsiQuery*, LibmsiRecord*>;
  ZivPlugHandle Add(Object object);
  static void Release(const Object& object, bool running);

  ZivPlugHost host_;
  uint32_t database_;
  LibmsiDatabase* db_;
  int32_t codepage_;
  std::map<ZivPlugHandle, Object> handles_;
  std::set<ZivPlugHandle> running_;
  // Handles count up and are never reused within a call, so a closed one stays invalid.
  ZivPlugHandle next_ = 0x100;
};

}  // namespace ziv::kext
