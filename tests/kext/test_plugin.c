/* A command plug-in for the tests, driven by the line's first field:
 *   row:KEY=VALUE   adds the row (KEY, VALUE) to the table PlugRows, made when missing
 *   media           asks for media
 *   keep            leaves the needs-media byte alone
 *   fail            answers 7
 *   handles         tries handles that are not its own; writes one line per try
 *   read            reads ProductName back through a small buffer; writes what it saw
 * Every line also writes "args.txt" into the data folder: in build and the needs-media
 * byte as found, and the first field. */
#include <stdio.h>
#include <string.h>

#include "kit/sdk/ziveredu_plugin.h"

/* The name is appended with no separator, so dataFolder must end with one. snprintf cuts paths
   longer than the buffer instead of overflowing it. */
static FILE* OpenInData(const char* dataFolder, const char* name) {
  char path[4096];
  snprintf(path, sizeof path, "%s%s", dataFolder, name);
  return fopen(path, "w");
}

/* Returns 0 on success, 90–94 for its own failures before the insert, and 100 plus the host's code
   when the insert fails. */
static uint32_t AddRow(const ZivPlugHost* host, ZivPlugHandle db, const char* assignment) {
  char key[256];
  const char* equals = strchr(assignment, '=');
  /* The key needs an '=' and must be shorter than 256 bytes so that it fits together with its
     terminator. */
  if (equals == NULL || (size_t)(equals - assignment) >= sizeof key) return 90;
  memcpy(key, assignment, (size_t)(equals - assignment));
  key[equals - assignment] = '\0';

  ZivPlugHandle view = 0;
  /* A failed SELECT is taken to mean the table is missing, so the table is created and executed
     once. */
  if (host->OpenView(host, db, "SELECT `Key` FROM `PlugRows`", &view) != ZIVPLUG_OK) {
    uint32_t r = host->OpenView(host, db,
                                "CREATE TABLE `PlugRows` (`Key` CHAR(72) NOT NULL, `Value` "
                                "CHAR(0) PRIMARY KEY `Key`)",
                                &view);
    if (r != ZIVPLUG_OK) return 91;
    if (host->ViewExecute(host, view, 0) != ZIVPLUG_OK) return 92;
  }
  /* This closes whichever view is open at this point, the SELECT or the CREATE, before the same
     variable is reused for the INSERT. */
  host->CloseHandle(host, view);

  uint32_t r =
      host->OpenView(host, db, "INSERT INTO `PlugRows` (`Key`, `Value`) VALUES (?, ?)", &view);
  if (r != ZIVPLUG_OK) return 93;
  ZivPlugHandle record = 0;
  if (host->CreateRecord(host, 2, &record) != ZIVPLUG_OK) return 94;
  host->RecordSetString(host, record, 1, key);
  host->RecordSetString(host, record, 2, equals + 1);
  /* The record's two fields fill the two "?" markers in order. */
  r = host->ViewExecute(host, view, record);
  /* The view and the record stay open: the build closes them. */
  return r == ZIVPLUG_OK ? 0 : 100 + r;
}

static void TryHandles(const ZivPlugHost* host, ZivPlugHandle db, FILE* out) {
  ZivPlugHandle view = 0, record = 0, fetched = 0;
  /* The copy has the same function pointers but another address; the host rejects calls made with
     it ("foreign host 1"). */
  ZivPlugHost copy = *host;
  fprintf(out, "other database %u\n",
          host->OpenView(host, db + 1, "SELECT * FROM `Property`", &view));
  fprintf(out, "zero database %u\n", host->OpenView(host, 0, "SELECT * FROM `Property`", &view));
  fprintf(out, "foreign host %u\n", host->OpenView(&copy, db, "SELECT * FROM `Property`", &view));
  fprintf(out, "null host %u\n", host->OpenView(NULL, db, "SELECT * FROM `Property`", &view));
  fprintf(out, "bad query %u\n", host->OpenView(host, db, "SELECT FROM WHERE", &view));
  fprintf(out, "open %u\n", host->OpenView(host, db, "SELECT `Property` FROM `Property`", &view));
  fprintf(out, "record %u\n", host->CreateRecord(host, 1, &record));
  fprintf(out, "record as view %u\n", host->ViewExecute(host, record, 0));
  fprintf(out, "view as record %u\n", host->ViewExecute(host, view, view));
  fprintf(out, "database as view %u\n", host->ViewFetch(host, db, &fetched));
  fprintf(out, "database as record %u\n", host->RecordSetInteger(host, db, 1, 5));
  fprintf(out, "field 0 %u\n", host->RecordSetInteger(host, record, 0, 5));
  fprintf(out, "field 2 %u\n", host->RecordSetInteger(host, record, 2, 5));
  /* Any nonzero fetch result is written as 1. */
  fprintf(out, "fetch before execute %u\n",
          host->ViewFetch(host, view, &fetched) == ZIVPLUG_OK ? 0u : 1u);
  fprintf(out, "close record %u\n", host->CloseHandle(host, record));
  fprintf(out, "closed record %u\n", host->RecordSetInteger(host, record, 1, 5));
  fprintf(out, "close again %u\n", host->CloseHandle(host, record));
  fprintf(out, "close database %u\n", host->CloseHandle(host, db));
  /* A handle value that none of the calls above returned. */
  fprintf(out, "random %u\n", host->ViewExecute(host, 0x7fffabcdu, 0));
  fprintf(out, "null out %u\n", host->CreateRecord(host, 1, NULL));
  ZivPlugHandle text = 0;
  host->CreateRecord(host, 1, &text);
  /* The three strings probe the labelled cases; only the return code is written. */
  fprintf(out, "code page text %u\n", host->RecordSetString(host, text, 1, "caf\xC3\xA9"));
  fprintf(out, "outside the code page %u\n", host->RecordSetString(host, text, 1, "\xCE\xA9"));
  fprintf(out, "not UTF-8 %u\n", host->RecordSetString(host, text, 1, "\xFF\xFE"));
}

/* Looks up ProductName through one parameter record, then reads it with a 4-byte buffer, with no
   buffer, and with a 64-byte buffer, and finally fetches again past the only row. */
static void ReadBack(const ZivPlugHost* host, ZivPlugHandle db, FILE* out) {
  ZivPlugHandle view = 0, param = 0, row = 0;
  host->OpenView(host, db, "SELECT `Value` FROM `Property` WHERE `Property` = ?", &view);
  host->CreateRecord(host, 1, &param);
  host->RecordSetString(host, param, 1, "ProductName");
  fprintf(out, "execute %u\n", host->ViewExecute(host, view, param));
  fprintf(out, "fetch %u\n", host->ViewFetch(host, view, &row));
  char small[4];
  /* size is in/out: the buffer size on entry, the value's length on return. */
  uint32_t size = sizeof small;
  fprintf(out, "small %u ", host->RecordGetString(host, row, 1, small, &size));
  fprintf(out, "%s %u\n", small, size);
  uint32_t length = 0;
  fprintf(out, "length %u ", host->RecordGetString(host, row, 1, NULL, &length));
  fprintf(out, "%u\n", length);
  char whole[64];
  size = sizeof whole;
  fprintf(out, "whole %u ", host->RecordGetString(host, row, 1, whole, &size));
  fprintf(out, "%s %u\n", whole, size);
  fprintf(out, "next %u\n", host->ViewFetch(host, view, &row));
}

/* Writes args.txt before doing anything else, so the file shows inBuild and the needs-media byte
   exactly as received. The byte is read without a null check; the library rejects a null pointer
   before calling in. */
ZIVPLUG_EXPORT uint32_t ZivPlug_CompileTime(const ZivPlugHost* host, const char* libraryPath,
                                            ZivPlugHandle database, const char* firstField,
                                            const char* dataFolder, uint8_t inBuild,
                                            uint8_t* needsMedia) {
  (void)libraryPath;
  FILE* args = OpenInData(dataFolder, "args.txt");
  if (args != NULL) {
    fprintf(args, "%u %u %s\n", inBuild, *needsMedia, firstField);
    fclose(args);
  }
  /* A row command returns AddRow's code directly and skips the other commands. */
  if (strncmp(firstField, "row:", 4) == 0) return AddRow(host, database, firstField + 4);
  if (strcmp(firstField, "media") == 0) *needsMedia = 1;
  if (strcmp(firstField, "fail") == 0) return 7;
  if (strcmp(firstField, "handles") == 0 || strcmp(firstField, "read") == 0) {
    FILE* out = OpenInData(dataFolder, "out.txt");
    /* 80 means out.txt could not be created in the data folder. */
    if (out == NULL) return 80;
    /* Only "handles" and "read" reach here, so the first letter is enough to tell them apart. */
    if (firstField[0] == 'h')
      TryHandles(host, database, out);
    else
      ReadBack(host, database, out);
    fclose(out);
  }
  return 0;
}
