/* Installer database wrapper: creates a Windows Installer database and turns each
 * compiled install action into table rows; the vel* calls edit a closed database by path.
 * C-callable; texts are 8-bit NUL-terminated strings; no call lets an exception out. */
#ifndef ZIV_LIBS_MSIDBWRAP_MSIDBWRAP_H
#define ZIV_LIBS_MSIDBWRAP_MSIDBWRAP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. 0 is success; every failure has its own nonzero code. */
enum {
  MSIDBWRAP_OK = 0,
  MSIDBWRAP_E_INVALID_HANDLE = 1,   /* unknown or closed database handle */
  MSIDBWRAP_E_INVALID_ARGUMENT = 2, /* null pointer, empty required text, value out of range */
  MSIDBWRAP_E_KEY_COLLISION = 3,    /* the row would repeat a key that must be unique */
  MSIDBWRAP_E_NOT_FOUND = 4,        /* unknown feature, file reference, extension or table */
  MSIDBWRAP_E_OPEN_FAILED = 5,      /* the database file cannot be created or opened */
  MSIDBWRAP_E_DATABASE = 6,         /* libmsi refused a statement */
  MSIDBWRAP_E_COMMIT_FAILED = 7,    /* writing the database file failed */
  MSIDBWRAP_E_FILE_READ = 8,        /* a file to embed (icon, binary data) cannot be read */
  MSIDBWRAP_E_OUT_OF_MEMORY = 9,
  MSIDBWRAP_E_INTERNAL = 10, /* unexpected failure inside the library */
  MSIDBWRAP_E_INJECTED = 11, /* failure injected by the test hook */
  /* Creation only: the database was created over an existing file (also success). */
  MSIDBWRAP_CREATED_OVER_EXISTING = 100
};

/* Size of the feature buffer and of the file reference buffer that callers provide. */
#define MSIDBWRAP_BUFFER_SIZE 1024

/* Registry roots of MSIDBWrap_SetRegistryEntryValue. */
enum {
  MSIDBWRAP_ROOT_USER_OR_MACHINE = 0, /* HKCU for per-user, HKLM for per-machine installs */
  MSIDBWRAP_ROOT_CLASSES = 1,
  MSIDBWRAP_ROOT_CURRENT_USER = 2,
  MSIDBWRAP_ROOT_LOCAL_MACHINE = 3,
  MSIDBWRAP_ROOT_USERS = 4
};

/* RegistryValue kinds. */
enum {
  MSIDBWRAP_VALUE_DEFAULT = 1, /* written as given (the installer's own prefixes apply) */
  MSIDBWRAP_VALUE_STRING = 2,  /* always a string, even when it starts with "#" */
  MSIDBWRAP_VALUE_EXPAND = 3,  /* expandable string */
  MSIDBWRAP_VALUE_MULTI = 4,   /* multi-string; see the list modes */
  MSIDBWRAP_VALUE_BINARY = 5   /* hexadecimal digits */
};

/* List modes of MSIDBWrap_SetRegistryEntryValue (multi-string values). */
enum { MSIDBWRAP_LIST_REPLACE = 0, MSIDBWRAP_LIST_APPEND = 1, MSIDBWRAP_LIST_PREPEND = 2 };

/* File attribute flag without an installer column: the file registers itself. */
#define MSIDBWRAP_FILE_SELF_REGISTER 0x100000u

/* Control-service flag without an event bit: wait for the service operation to finish. */
#define MSIDBWRAP_SERVICE_WAIT 0x100u

/* The database, feature, condition and component attributes of one action. */
typedef struct ActionContext {
  uint32_t database;
  const char* feature;
  const char* condition;
  uint32_t componentAttributes;
} ActionContext;

typedef struct RegistryValue {
  uint32_t kind;
  const char* value;
} RegistryValue;

/* Marks FileInfoRecord.language as given: its low 16 bits are then a language id (0 is
 * language neutral). */
#define MSIDBWRAP_FILE_LANGUAGE_GIVEN 0x10000u

/* size: bytes (little-endian, low word first); version: "a.b.c.d" or null; language: 0 for
 * none, else MSIDBWRAP_FILE_LANGUAGE_GIVEN | the language id of the version resource's
 * first translation, which the installer expects of a versioned file. */
typedef struct FileInfoRecord {
  uint64_t size;
  const char* version;
  uint32_t language;
} FileInfoRecord;

typedef struct AttributeList {
  const char* const* entries;
  uint32_t count;
} AttributeList;

/* Accepted and kept; the wrapper commits when a database is created and when it is closed. */
uint32_t MSIDBWrap_SetCommitConst(int32_t value);

/* productCode and upgradeCode are braced GUIDs (kept as given); language is a decimal
 * language id, which also chooses the database's code page. Texts are UTF-8, or 8-bit text
 * in that code page. Answers MSIDBWRAP_OK or MSIDBWRAP_CREATED_OVER_EXISTING on success. */
uint32_t MSIDBWrap_CreateMSIDatabaseWithInfo(const char* path, uint32_t* database,
                                             const char* manufacturer, const char* productName,
                                             const char* productCode, const char* productVersion,
                                             const char* language, const char* upgradeCode);

uint32_t MSIDBWrap_SetSummaryInfo_RevisionNumber(uint32_t database, const char* text);
uint32_t MSIDBWrap_SetSummaryInfo_Template(uint32_t database, const char* text);
uint32_t MSIDBWrap_SetSummaryInfo_Title(uint32_t database, const char* text);
uint32_t MSIDBWrap_SetSummaryInfo_Subject(uint32_t database, const char* text);
uint32_t MSIDBWrap_SetSummaryInfo_Keywords(uint32_t database, const char* text);
uint32_t MSIDBWrap_SetSummaryInfo_Author(uint32_t database, const char* text);
uint32_t MSIDBWrap_SetSummaryInfo_Comments(uint32_t database, const char* text);
uint32_t MSIDBWrap_SetSummaryInfo_CreatingApplication(uint32_t database, const char* text);
uint32_t MSIDBWrap_SetSummaryInfo_WordCount(uint32_t database, int32_t value);
uint32_t MSIDBWrap_SetSummaryInfo_PageCount(uint32_t database, int32_t value);
uint32_t MSIDBWrap_SetSummaryInfo_Security(uint32_t database, int32_t value);

/* Writes the feature's key into featureBuffer (MSIDBWRAP_BUFFER_SIZE bytes, may be null),
 * also when the name already exists (then MSIDBWRAP_E_KEY_COLLISION). */
uint32_t MSIDBWrap_CreateFeature(uint32_t database, const char* name, const char* title,
                                 int32_t level, char* featureBuffer);

/* Commits and releases the handle; the handle is released also when the commit fails. */
uint32_t MSIDBWrap_CloseMSIDatabase(uint32_t database);

uint32_t MSIDBWrap_SetRegistryEntryValue(const ActionContext* context, uint32_t root,
                                         const char* key, const char* valueName,
                                         const RegistryValue* value, uint32_t reserved,
                                         uint32_t listMode);

uint32_t MSIDBWrap_CreateFolder(const ActionContext* context, const char* folder);

/* mode 0 copies, 1 moves; newName empty keeps the source name. */
uint32_t MSIDBWrap_MoveLocalFiles(const ActionContext* context, const char* source,
                                  const char* destination, const char* newName, uint32_t mode);

/* mode: 1 on install, 2 on removal, 3 both; 0 counts as on install. */
uint32_t MSIDBWrap_DeleteLocalFiles(const ActionContext* context, const char* path, uint32_t mode);

/* action: 0 add line, 1 create line, 2 remove line, 3 add tag, 4 remove tag. */
uint32_t MSIDBWrap_SetINIEntryValue(const ActionContext* context, const char* file,
                                    const char* section, const char* key, const char* value,
                                    uint32_t action);

uint32_t MSIDBWrap_SetEnvironment(const ActionContext* context, const char* name,
                                  const char* value);

/* feature: the feature key of the installed file (as left in a feature buffer);
 * fileReference: the reference MSIDBWrap_InstallFile returned. */
uint32_t MSIDBWrap_CreateExtension(const ActionContext* context, const char* feature,
                                   const char* extension, const char* progId,
                                   const char* description, const char* icon, int32_t iconIndex,
                                   const char* fileReference);

uint32_t MSIDBWrap_CreateVerb(const ActionContext* context, const char* extension, const char* verb,
                              const char* command, const char* arguments, int32_t sequence);

/* Advertised when fileReference is not empty: target is then a feature key.
 * showCode: 0 (default), 1 normal, 3 maximized, 7 minimized; reserved8 may be null. */
uint32_t MSIDBWrap_CreateShortcut(const ActionContext* context, const char* shortcutPath,
                                  const char* target, const char* arguments,
                                  const char* workingFolder, const char* description,
                                  const char* icon, int32_t iconIndex, int32_t showCode,
                                  const void* reserved8, const char* fileReference);

/* targetName empty keeps the source file name; fileReference receives the file's key
 * (MSIDBWRAP_BUFFER_SIZE bytes). */
uint32_t MSIDBWrap_InstallFile(const ActionContext* context, uint32_t diskId,
                               const char* sourcePath, const char* destinationFolder,
                               const FileInfoRecord* info, const char* targetName,
                               uint32_t fileAttributes, char* fileReference);

/* events: the installer's service-control event bits, plus MSIDBWRAP_SERVICE_WAIT. */
uint32_t MSIDBWrap_ControlService(const ActionContext* context, const char* name, uint32_t events,
                                  const char* arguments);

uint32_t MSIDBWrap_InstallService(
    const ActionContext* context, uint32_t diskId, const char* sourcePath,
    const FileInfoRecord* info, const char* destinationFolder, const char* targetName,
    uint32_t fileAttributes, const char* name, const char* displayName, uint32_t serviceType,
    uint32_t startType, uint32_t errorControl, const char* loadOrderGroup, const char* dependencies,
    const char* startName, const char* password, const char* arguments, const char* description);

/* registration: 0 per machine, 1 per user; entries are "ATTRIBUTE=VALUE". */
uint32_t MSIDBWrap_InstallODBCDataSource(const ActionContext* context, const char* name,
                                         const char* driverDescription, uint32_t registration,
                                         const AttributeList* attributes);

/* setupSource null: no setup file (setupInfo is then ignored). */
uint32_t MSIDBWrap_InstallODBCDriver(const ActionContext* context, uint32_t diskId,
                                     const char* driverSource, const FileInfoRecord* driverInfo,
                                     const char* setupSource, const FileInfoRecord* setupInfo,
                                     const char* destinationFolder, const char* targetName,
                                     uint32_t fileAttributes, const char* description,
                                     const AttributeList* attributes);

/* destinationFolder null: the global assembly cache. */
uint32_t MSIDBWrap_InstallAssembly(const ActionContext* context, uint32_t diskId,
                                   const char* sourcePath, const FileInfoRecord* info,
                                   const char* destinationFolder, const char* targetName,
                                   uint32_t fileAttributes, const char* name, const char* version,
                                   const char* publicKeyToken, const char* culture,
                                   const char* fileVersion);

/* Edits of a closed database. An empty value removes the property. */
uint32_t velSetMSIProperty(const char* databasePath, const char* name, const char* value);
uint32_t velDropMSITable(const char* databasePath, const char* table);
uint32_t velAddMSIBinaryData(const char* databasePath, const char* filePath, const char* name);
/* Clears the version of every file recorded with "0.0.0.0" (unversioned files). */
uint32_t velRemoveNullFileTableVersions(const char* databasePath);
/* A database edited by path stays open between the edits above until it is written, so
   that a bracketed chain of them reads it only once. Each edit is written to the file before its
   call returns, unless it falls between these two calls: then the edits of databasePath are written
   once, by MSIDBWrap_EndPathEdits, which answers whether all of them reached the file.
   Work on another database in between (an edit, a creation, a close) writes them early;
   the bracket goes on until its end or MSIDBWrap_ReleaseKeptDatabase. */
uint32_t MSIDBWrap_BeginPathEdits(const char* databasePath);
uint32_t MSIDBWrap_EndPathEdits(void);
/* Ends any bracket, writes what is pending, closes the kept database and removes the
   transaction file libmsi keeps beside it meanwhile. */
void MSIDBWrap_ReleaseKeptDatabase(void);

#ifdef __cplusplus
}
#endif

#endif /* ZIV_LIBS_MSIDBWRAP_MSIDBWRAP_H */
