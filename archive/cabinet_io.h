// The cabinet I/O layer shared by cabinet creation and extraction: every byte the
// cabinet library reads or writes goes through it. Handles opened on the current or
// the previous cabinet name are scrambled with the keys, and with a start offset they
// see the cabinet as if it began there. A folder gets the special handle -2.
// Module-wide state, like the library's callbacks that reach it: one cabinet operation
// runs at a time (see CabinetOperationGuard).
#pragma once

#include <cstdint>
#include <string>

#include "libs/cabinet/cabinet.h"

namespace ziv::cabio {

inline constexpr INT_PTR kFolderHandle = -2;

void SetTempFolder(const std::string& folder);
const std::string& TempFolder();
void SetCabinetNames(const std::string& previous, const std::string& current);
const std::string& CurrentCabinetName();
void SetKeys(const std::string& readKey, const std::string& writeKey);
void SetStartOffset(uint32_t offset);
uint32_t StartOffset();
void AddToOffsetSet(INT_PTR handle);
// Back to a plain layer: no names, keys, offset or open handles remembered.
void Reset();

// error receives the system's error code of a failure.
INT_PTR Open(const std::string& path, int flags, int& error);
UINT Read(INT_PTR handle, void* buffer, UINT count, int& error);
UINT Write(INT_PTR handle, const void* buffer, UINT count, int& error);
int Close(INT_PTR handle, int& error);
long Seek(INT_PTR handle, long distance, int origin, int& error);
int Delete(const std::string& path, int& error);

// XORs each byte with the complement of the key, starting at key index keyIndex.
void Scramble(uint8_t* bytes, size_t count, const std::string& key, size_t keyIndex);

}  // namespace ziv::cabio
