// The cabinet library: the published compression (FCI) and decompression (FDI) calls,
// records and callbacks that the cabinet components use. Writing is our own; reading
// is libmspack's cabinet decompressor driven through the caller's file callbacks.
// Plain C boundary: no exception leaves these calls; results are codes in ERF.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef intptr_t INT_PTR;
typedef int BOOL;
#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif
typedef unsigned short USHORT;
typedef unsigned int UINT;

// The library's error record: the library's code, an auxiliary (system or run-time)
// value and an error flag.
typedef struct {
  int erfOper;
  int erfType;
  BOOL fError;
} ERF;

#define CB_MAX_CHUNK 32768
#define CB_MAX_DISK 0x7fffffffL
#define CB_MAX_FILENAME 256
#define CB_MAX_CABINET_NAME 256
#define CB_MAX_CAB_PATH 256
#define CB_MAX_DISK_NAME 256

// Open flags the library hands to the open callbacks.
#define CAB_O_RDONLY 0x0000
#define CAB_O_WRONLY 0x0001
#define CAB_O_RDWR 0x0002
#define CAB_O_CREAT 0x0100
#define CAB_O_TRUNC 0x0200
#define CAB_O_EXCL 0x0400
#define CAB_O_BINARY 0x8000
#define CAB_S_IREAD 0x0100
#define CAB_S_IWRITE 0x0080

// File attributes stored in the cabinet.
#define CAB_A_RDONLY 0x01
#define CAB_A_HIDDEN 0x02
#define CAB_A_SYSTEM 0x04
#define CAB_A_SUBDIR 0x10
#define CAB_A_ARCH 0x20
#define CAB_A_EXEC 0x40
#define CAB_A_NAME_IS_UTF 0x80

// Compression codes: the type in the low bits, the LZX window (15..21) in bits 8..12.
#define tcompTYPE_NONE 0x0000
#define tcompTYPE_MSZIP 0x0001
#define tcompTYPE_QUANTUM 0x0002
#define tcompTYPE_LZX 0x0003
#define tcompMASK_TYPE 0x000F
#define tcompSHIFT_LZX_WINDOW 8
#define tcompMASK_LZX_WINDOW 0x1F00
#define tcompSHIFT_QUANTUM_LEVEL 4
#define tcompMASK_QUANTUM_LEVEL 0x00F0
#define tcompSHIFT_QUANTUM_MEM 8
#define tcompMASK_QUANTUM_MEM 0x1F00

// ---------------------------------------------------------------- compression (FCI)

typedef enum {
  FCIERR_NONE = 0,
  FCIERR_OPEN_SRC = 1,
  FCIERR_READ_SRC = 2,
  FCIERR_ALLOC_FAIL = 3,
  FCIERR_TEMP_FILE = 4,
  FCIERR_BAD_COMPR_TYPE = 5,
  FCIERR_CAB_FILE = 6,
  FCIERR_USER_ABORT = 7,
  FCIERR_MCI_FAIL = 8,
  FCIERR_CAB_FORMAT_LIMIT = 9,
} FCIERROR;

// The cabinet parameters record.
typedef struct {
  unsigned long cb;              // largest size of one cabinet
  unsigned long cbFolderThresh;  // a new folder starts once the current one reaches it
  UINT cbReserveCFHeader;        // 0..60000
  UINT cbReserveCFFolder;        // 0..255
  UINT cbReserveCFData;          // 0..255
  int iCab;
  int iDisk;
  int fFailOnIncompressible;
  USHORT setID;
  char szDisk[CB_MAX_DISK_NAME];
  char szCab[CB_MAX_CABINET_NAME];
  char szCabPath[CB_MAX_CAB_PATH];
} CCAB;

typedef void* HFCI;

typedef void* (*PFNFCIALLOC)(UINT cb);
typedef void (*PFNFCIFREE)(void* memory);
typedef INT_PTR (*PFNFCIOPEN)(char* pszFile, int oflag, int pmode, int* err, void* pv);
typedef UINT (*PFNFCIREAD)(INT_PTR hf, void* memory, UINT cb, int* err, void* pv);
typedef UINT (*PFNFCIWRITE)(INT_PTR hf, void* memory, UINT cb, int* err, void* pv);
typedef int (*PFNFCICLOSE)(INT_PTR hf, int* err, void* pv);
typedef long (*PFNFCISEEK)(INT_PTR hf, long dist, int seektype, int* err, void* pv);
typedef int (*PFNFCIDELETE)(char* pszFile, int* err, void* pv);
typedef BOOL (*PFNFCIGETTEMPFILE)(char* pszTempName, int cbTempName, void* pv);
typedef int (*PFNFCIFILEPLACED)(CCAB* pccab, char* pszFile, long cbFile, BOOL fContinuation,
                                void* pv);
typedef BOOL (*PFNFCIGETNEXTCABINET)(CCAB* pccab, unsigned long cbPrevCab, void* pv);
// typeStatus: statusFile (cb1 compressed, cb2 uncompressed size of a block), statusFolder,
// statusCabinet. A return of -1 aborts.
typedef long (*PFNFCISTATUS)(UINT typeStatus, unsigned long cb1, unsigned long cb2, void* pv);
typedef INT_PTR (*PFNFCIGETOPENINFO)(char* pszName, USHORT* pdate, USHORT* ptime, USHORT* pattribs,
                                     int* err, void* pv);

#define statusFile 0
#define statusFolder 1
#define statusCabinet 2

HFCI FCICreate(ERF* perf, PFNFCIFILEPLACED pfnfcifp, PFNFCIALLOC pfna, PFNFCIFREE pfnf,
               PFNFCIOPEN pfnopen, PFNFCIREAD pfnread, PFNFCIWRITE pfnwrite, PFNFCICLOSE pfnclose,
               PFNFCISEEK pfnseek, PFNFCIDELETE pfndelete, PFNFCIGETTEMPFILE pfnfcigtf, CCAB* pccab,
               void* pv);
BOOL FCIAddFile(HFCI hfci, char* pszSourceFile, char* pszFileName, BOOL fExecute,
                PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis, PFNFCIGETOPENINFO pfnfcigoi,
                USHORT typeCompress);
BOOL FCIFlushFolder(HFCI hfci, PFNFCIGETNEXTCABINET pfnfcignc, PFNFCISTATUS pfnfcis);
BOOL FCIFlushCabinet(HFCI hfci, BOOL fGetNextCab, PFNFCIGETNEXTCABINET pfnfcignc,
                     PFNFCISTATUS pfnfcis);
BOOL FCIDestroy(HFCI hfci);

// -------------------------------------------------------------- decompression (FDI)

typedef enum {
  FDIERROR_NONE = 0,
  FDIERROR_CABINET_NOT_FOUND = 1,
  FDIERROR_NOT_A_CABINET = 2,
  FDIERROR_UNKNOWN_CABINET_VERSION = 3,
  FDIERROR_CORRUPT_CABINET = 4,
  FDIERROR_ALLOC_FAIL = 5,
  FDIERROR_BAD_COMPR_TYPE = 6,
  FDIERROR_MDI_FAIL = 7,
  FDIERROR_TARGET_FILE = 8,
  FDIERROR_RESERVE_MISMATCH = 9,
  FDIERROR_WRONG_CABINET = 10,
  FDIERROR_USER_ABORT = 11,
} FDIERROR;

typedef struct {
  long cbCabinet;
  USHORT cFolders;
  USHORT cFiles;
  USHORT setID;
  USHORT iCabinet;
  BOOL fReserve;
  BOOL hasprev;
  BOOL hasnext;
} FDICABINETINFO;

typedef enum {
  fdintCABINET_INFO = 0,
  fdintPARTIAL_FILE = 1,
  fdintCOPY_FILE = 2,
  fdintCLOSE_FILE_INFO = 3,
  fdintNEXT_CABINET = 4,
  fdintENUMERATE = 5,
} FDINOTIFICATIONTYPE;

typedef struct {
  long cb;
  char* psz1;
  char* psz2;
  char* psz3;  // fdintNEXT_CABINET: the folder to look in, a buffer of CB_MAX_CAB_PATH
  void* pv;
  INT_PTR hf;
  USHORT date;
  USHORT time;
  USHORT attribs;
  USHORT setID;
  USHORT iCabinet;
  USHORT iFolder;
  FDIERROR fdie;
} FDINOTIFICATION;

typedef void* HFDI;

typedef void* (*PFNALLOC)(UINT cb);
typedef void (*PFNFREE)(void* pv);
typedef INT_PTR (*PFNOPEN)(char* pszFile, int oflag, int pmode);
typedef UINT (*PFNREAD)(INT_PTR hf, void* pv, UINT cb);
typedef UINT (*PFNWRITE)(INT_PTR hf, void* pv, UINT cb);
typedef int (*PFNCLOSE)(INT_PTR hf);
typedef long (*PFNSEEK)(INT_PTR hf, long dist, int seektype);
typedef INT_PTR (*PFNFDINOTIFY)(FDINOTIFICATIONTYPE fdint, FDINOTIFICATION* pfdin);
typedef int (*PFNFDIDECRYPT)(void* pfdid);

#define cpuUNKNOWN (-1)

HFDI FDICreate(PFNALLOC pfnalloc, PFNFREE pfnfree, PFNOPEN pfnopen, PFNREAD pfnread,
               PFNWRITE pfnwrite, PFNCLOSE pfnclose, PFNSEEK pfnseek, int cpuType, ERF* perf);
BOOL FDIIsCabinet(HFDI hfdi, INT_PTR hf, FDICABINETINFO* pfdici);
BOOL FDICopy(HFDI hfdi, char* pszCabinet, char* pszCabPath, int flags, PFNFDINOTIFY pfnfdin,
             PFNFDIDECRYPT pfnfdid, void* pvUser);
BOOL FDIDestroy(HFDI hfdi);

#ifdef __cplusplus
}
#endif
