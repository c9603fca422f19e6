/* Test tool run under wine: applies a transform file to a database with the installer's
 * own engine and commits it. Exit code 0 on success, else the failing call's result. */
#include <windows.h>
#include <msiquery.h>
#include <stdio.h>

int main(int argc, char** argv) {
  MSIHANDLE db = 0;
  UINT r;
  if (argc != 3) {
    fprintf(stderr, "usage: msi_apply_transform database transform\n");
    return 2;
  }
  r = MsiOpenDatabaseA(argv[1], MSIDBOPEN_TRANSACT, &db);
  if (r != ERROR_SUCCESS) return (int)r;
  r = MsiDatabaseApplyTransformA(db, argv[2], 0);
  if (r == ERROR_SUCCESS) r = MsiDatabaseCommit(db);
  MsiCloseHandle(db);
  return (int)r;
}
