// ext_Plug_CompileTime: one script line handed to its plug-in.
#include <new>
#include <string>

#include "kit/sdk/ziveredu_plugin.h"
#include "libs/kext/host_session.h"
#include "libs/kext/kext.h"
#include "libs/kext/plugin_library.h"
#include "libs/msidbwrap/msidbwrap_open_database.h"

namespace {

// Read by the caller right after its own failing call, so kept per thread.
thread_local std::string tLastError;

// Stores the text for ext_Plug_LastErrorText and returns the code, so every failure path sets both
// in one return.
uint32_t Fail(uint32_t code, std::string text) {
  tLastError = std::move(text);
  return code;
}

uint32_t CompileTime(const char* libraryPath, uint32_t database, const char* firstField,
                     const char* dataFolder, uint8_t inBuild, uint8_t* needsMedia) {
  if (libraryPath == nullptr || needsMedia == nullptr) {
    return Fail(EXT_PLUG_E_INVALID_ARGUMENT, "missing library path or needs-media byte");
  }
  const std::string library = libraryPath;
  int32_t codepage = 0;
  // db is not released here. The codepage goes to the session, which checks strings the plug-in
  // stores against it.
  LibmsiDatabase* db = MSIDBWrap_BorrowOpenDatabase(database, &codepage);
  if (db == nullptr) {
    return Fail(EXT_PLUG_E_NO_DATABASE, "no open database with handle " + std::to_string(database));
  }
  ziv::kext::PluginLibrary plugin(library);
  if (!plugin.Loaded()) {
    return Fail(EXT_PLUG_E_LOAD_FAILED,
                "The plug-in library " + library + " cannot be loaded: " + plugin.Error());
  }
  auto entry = reinterpret_cast<ZivPlugCompileTimeEntry>(plugin.Symbol(ZIVPLUG_COMPILE_TIME_ENTRY));
  if (entry == nullptr) {
    return Fail(EXT_PLUG_E_NO_ENTRY,
                "The plug-in library " + library + " has no entry " + ZIVPLUG_COMPILE_TIME_ENTRY);
  }
  uint32_t answer = 0;
  {
    // The session (and every view and record the plug-in left open) ends before the
    // library is unloaded.
    ziv::kext::HostSession session(database, db, codepage);
    // Makes this session the thread's active one so the plug-in's host calls find it; the previous
    // one is restored when the block ends.
    ziv::kext::HostSession::Activation active(session);
    // Null strings reach the plug-in as empty strings; libraryPath is passed as given.
    answer = entry(session.Host(), libraryPath, database, firstField != nullptr ? firstField : "",
                   dataFolder != nullptr ? dataFolder : "", inBuild, needsMedia);
  }
  // Any nonzero answer from the plug-in becomes EXT_PLUG_E_PLUGIN_FAILED, with the plug-in's code
  // kept in the text.
  if (answer != 0) {
    return Fail(EXT_PLUG_E_PLUGIN_FAILED,
                "The plug-in " + library + " failed with code " + std::to_string(answer));
  }
  return EXT_PLUG_OK;
}

}  // namespace

extern "C" uint32_t ext_Plug_CompileTime(const char* libraryPath, uint32_t database,
                                         const char* firstField, const char* dataFolder,
                                         uint8_t inBuild, uint8_t* needsMedia) {
  try {
    // Cleared first, so a call that succeeds leaves empty error text.
    tLastError.clear();
    return CompileTime(libraryPath, database, firstField, dataFolder, inBuild, needsMedia);
  } catch (const std::bad_alloc&) {
    return Fail(EXT_PLUG_E_PLUGIN_FAILED, "out of memory");
  } catch (...) {
    return Fail(EXT_PLUG_E_PLUGIN_FAILED, "unexpected failure running a plug-in");
  }
}

// The pointer stays valid until this thread's next call that changes the text.
extern "C" const char* ext_Plug_LastErrorText(void) { return tLastError.c_str(); }
