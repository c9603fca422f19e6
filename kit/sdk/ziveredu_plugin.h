/* ziveredu command plug-in interface.
 *
 * A command plug-in is a shared library that adds one install command to the script
 * language. It is registered under
 *   HKEY_LOCAL_MACHINE\SOFTWARE\Korvantis\Quillmark\2.0\Plug-Ins\<name>
 * in the registry file ziveredu reads ($ZIVEREDU_REGISTRY, else
 * $XDG_CONFIG_HOME/quillmark/registry.reg, else ~/.config/quillmark/registry.reg):
 *   @="/full/path/of/the/library.so"   the library
 *   "Action"="My Command"              the script command it compiles
 *   "Script"=""                        kept, not used by a build
 *   "Execute"="runtime.dll"            its run-time file, beside the library; the build
 *                                      copies it into the project folder and packs it
 *                                      with the setup's support files
 *
 * For every script line of its command the build loads the library, calls the entry
 * below once and unloads it again. This header is all a plug-in needs: it includes
 * nothing but <stdint.h> and the plug-in links against nothing of ziveredu.
 *
 * Database calls go through the host table the entry receives. Every handle (the
 * database, views, records) is a 32-bit number that the build hands out and checks: a
 * wrong, closed or foreign handle gives ZIVPLUG_E_INVALID_HANDLE, never a crash. Views
 * and records still open when the entry returns are closed by the build. Texts are
 * UTF-8; a text the database's code page cannot hold is refused with
 * ZIVPLUG_E_INVALID_ARGUMENT rather than stored damaged. Queries are Windows Installer
 * SQL, with ? for the fields of a parameter record.
 */
#ifndef ZIVEREDU_PLUGIN_H
#define ZIVEREDU_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZIVPLUG_INTERFACE_VERSION 1

/* Results of the host calls; 0 is success. */
enum {
  ZIVPLUG_OK = 0,
  ZIVPLUG_E_INVALID_HANDLE = 1,   /* not a handle of this call, closed, or of another kind */
  ZIVPLUG_E_INVALID_ARGUMENT = 2, /* null pointer, field number out of range */
  ZIVPLUG_E_BAD_QUERY = 3,        /* the database refused the query text */
  ZIVPLUG_E_FUNCTION_FAILED = 4,  /* the database refused to run the query (e.g. a repeated key) */
  ZIVPLUG_NO_MORE_ITEMS = 5,      /* a fetch after the last row */
  ZIVPLUG_E_MORE_DATA = 6,        /* the buffer was too small; *size says what is needed */
  ZIVPLUG_E_OUT_OF_MEMORY = 7,
  ZIVPLUG_E_INTERNAL = 8
};

typedef uint32_t ZivPlugHandle;

/* The calls a plug-in makes; the first argument of each is the host pointer the entry
 * received. */
typedef struct ZivPlugHost ZivPlugHost;
struct ZivPlugHost {
  uint32_t version; /* ZIVPLUG_INTERFACE_VERSION */
  uint32_t size;    /* sizeof(ZivPlugHost) of the build; later versions only append */

  /* Prepares a query on the database handle the entry received. */
  uint32_t (*OpenView)(const ZivPlugHost* host, ZivPlugHandle database, const char* query,
                       ZivPlugHandle* view);
  /* Runs the view; record 0 when the query has no ? parameters. */
  uint32_t (*ViewExecute)(const ZivPlugHost* host, ZivPlugHandle view, ZivPlugHandle record);
  /* The next row as a new record, or ZIVPLUG_NO_MORE_ITEMS. */
  uint32_t (*ViewFetch)(const ZivPlugHost* host, ZivPlugHandle view, ZivPlugHandle* record);
  /* Ends the run of a view; it may be executed again. */
  uint32_t (*ViewClose)(const ZivPlugHost* host, ZivPlugHandle view);

  /* A record of fieldCount empty fields (1 to 65535), numbered from 1. */
  uint32_t (*CreateRecord)(const ZivPlugHost* host, uint32_t fieldCount, ZivPlugHandle* record);
  uint32_t (*RecordFieldCount)(const ZivPlugHost* host, ZivPlugHandle record, uint32_t* count);
  /* value null or empty makes the field null. */
  uint32_t (*RecordSetString)(const ZivPlugHost* host, ZivPlugHandle record, uint32_t field,
                              const char* value);
  uint32_t (*RecordSetInteger)(const ZivPlugHost* host, ZivPlugHandle record, uint32_t field,
                               int32_t value);
  /* *size: in, the buffer's bytes; out, the text's length without its NUL. A buffer that is
   * too small receives as much as fits, NUL-terminated, and ZIVPLUG_E_MORE_DATA. buffer may
   * be null with *size 0 to ask for the length. */
  uint32_t (*RecordGetString)(const ZivPlugHost* host, ZivPlugHandle record, uint32_t field,
                              char* buffer, uint32_t* size);
  uint32_t (*RecordGetInteger)(const ZivPlugHost* host, ZivPlugHandle record, uint32_t field,
                               int32_t* value);
  uint32_t (*RecordIsNull)(const ZivPlugHost* host, ZivPlugHandle record, uint32_t field,
                           int32_t* isNull);

  /* Releases a view or a record. The database handle is the build's and is not closed. */
  uint32_t (*CloseHandle)(const ZivPlugHost* host, ZivPlugHandle handle);
};

/* The entry every plug-in exports under this name.
 *   host         the database calls, valid until the entry returns
 *   libraryPath  the plug-in's own library, as registered
 *   database     the open installer database
 *   firstField   field 1 of the script line
 *   dataFolder   a folder that exists, ending in '/', whose files the setup carries
 *                (below the build's data folder, in the line's web media block)
 *   inBuild      1 during a build
 *   needsMedia   0 on entry; set it to non-zero when the line needs the setup's media
 *                (the build then places the line in the current web media block, and
 *                fails when the script has none before the line)
 * Answers 0 on success; any other value fails the build, naming the plug-in. */
#define ZIVPLUG_COMPILE_TIME_ENTRY "ZivPlug_CompileTime"
typedef uint32_t (*ZivPlugCompileTimeEntry)(const ZivPlugHost* host, const char* libraryPath,
                                            ZivPlugHandle database, const char* firstField,
                                            const char* dataFolder, uint8_t inBuild,
                                            uint8_t* needsMedia);

#if defined(_WIN32)
#define ZIVPLUG_EXPORT __declspec(dllexport)
#else
#define ZIVPLUG_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
}
#endif

#endif /* ZIVEREDU_PLUGIN_H */
