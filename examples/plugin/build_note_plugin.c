/* Example command plug-in: "Write Build Note".
 *
 * Field 1 of the script line is a note. The plug-in adds it as a row of its own table
 * BuildNote (numbered in script order) and appends it to note.txt in its data folder,
 * which the setup carries. A note that starts with "media:" also asks for the setup's
 * media, so the line lands in the current web media block.
 *
 * Built against nothing but ziveredu_plugin.h. */
#include <stdio.h>
#include <string.h>

#include "ziveredu_plugin.h"

enum { kFailedTable = 1, kFailedCount = 2, kFailedInsert = 3, kFailedFile = 4 };

static uint32_t EnsureTable(const ZivPlugHost* host, ZivPlugHandle database) {
  ZivPlugHandle view = 0;
  ZivPlugHandle row = 0;
  /* Asking the table list, not the table: a query on a missing table is an error. */
  uint32_t result = host->OpenView(
      host, database, "SELECT `Name` FROM `_Tables` WHERE `Name` = 'BuildNote'", &view);
  if (result == ZIVPLUG_OK) result = host->ViewExecute(host, view, 0);
  if (result == ZIVPLUG_OK) result = host->ViewFetch(host, view, &row);
  host->CloseHandle(host, row);
  host->CloseHandle(host, view);
  if (result == ZIVPLUG_OK) return ZIVPLUG_OK;
  if (result != ZIVPLUG_NO_MORE_ITEMS) return result;
  result = host->OpenView(host, database,
                          "CREATE TABLE `BuildNote` (`Number` SHORT NOT NULL, "
                          "`Note` CHAR(255) PRIMARY KEY `Number`)",
                          &view);
  if (result == ZIVPLUG_OK) result = host->ViewExecute(host, view, 0);
  host->CloseHandle(host, view);
  return result;
}

/* The number of notes written so far. */
static uint32_t CountNotes(const ZivPlugHost* host, ZivPlugHandle database, int32_t* count) {
  ZivPlugHandle view = 0;
  ZivPlugHandle row = 0;
  *count = 0;
  uint32_t result = host->OpenView(host, database, "SELECT `Number` FROM `BuildNote`", &view);
  if (result == ZIVPLUG_OK) result = host->ViewExecute(host, view, 0);
  while (result == ZIVPLUG_OK && (result = host->ViewFetch(host, view, &row)) == ZIVPLUG_OK) {
    ++*count;
    host->CloseHandle(host, row);
  }
  host->CloseHandle(host, view);
  return result == ZIVPLUG_NO_MORE_ITEMS ? ZIVPLUG_OK : result;
}

static uint32_t InsertNote(const ZivPlugHost* host, ZivPlugHandle database, int32_t number,
                           const char* note) {
  ZivPlugHandle view = 0;
  ZivPlugHandle record = 0;
  uint32_t result = host->OpenView(
      host, database, "INSERT INTO `BuildNote` (`Number`, `Note`) VALUES (?, ?)", &view);
  if (result == ZIVPLUG_OK) result = host->CreateRecord(host, 2, &record);
  if (result == ZIVPLUG_OK) result = host->RecordSetInteger(host, record, 1, number);
  if (result == ZIVPLUG_OK) result = host->RecordSetString(host, record, 2, note);
  if (result == ZIVPLUG_OK) result = host->ViewExecute(host, view, record);
  host->CloseHandle(host, record);
  host->CloseHandle(host, view);
  return result;
}

ZIVPLUG_EXPORT uint32_t ZivPlug_CompileTime(const ZivPlugHost* host, const char* libraryPath,
                                            ZivPlugHandle database, const char* firstField,
                                            const char* dataFolder, uint8_t inBuild,
                                            uint8_t* needsMedia) {
  (void)libraryPath;
  (void)inBuild;
  const char* note = firstField;
  if (strncmp(note, "media:", 6) == 0) {
    *needsMedia = 1;
    note += 6;
  }
  if (EnsureTable(host, database) != ZIVPLUG_OK) return kFailedTable;
  int32_t count = 0;
  if (CountNotes(host, database, &count) != ZIVPLUG_OK) return kFailedCount;
  if (InsertNote(host, database, count + 1, note) != ZIVPLUG_OK) return kFailedInsert;

  char path[4096];
  if (snprintf(path, sizeof path, "%snote.txt", dataFolder) >= (int)sizeof path) return kFailedFile;
  FILE* file = fopen(path, "ab");
  if (file == NULL) return kFailedFile;
  const int written = fprintf(file, "%s\r\n", note);
  if (fclose(file) != 0 || written < 0) return kFailedFile;
  return 0;
}
