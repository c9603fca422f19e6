// libFuzzer target for the self-extracting stub's 7z decoder and its configuration
// reader: opening and extracting any bytes ends in a result code, never a crash, a
// leak or a read out of bounds. Every entry's bytes are read, so a sink handed a bad
// range shows up; the configuration reader's findings must lie inside the input.
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" {
#include "sevenzip_decode/sz_archive.h"
#include "sfx/sfx_config.h"
}

namespace {

int Folder(void*, const SzEntry*) { return 0; }

int File(void* context, const SzEntry* entry, const uint8_t* data, size_t size) {
  auto* sum = static_cast<unsigned*>(context);
  for (size_t i = 0; i < size; ++i) *sum += data[i];
  *sum += static_cast<unsigned>(entry->nameLength);
  return 0;
}

// The last key derived, carried from one input to the next: deriving one takes 2^19
// hashes, which would leave the fuzzer little time for anything else.
struct KeyCache {
  int valid = 0;
  uint8_t salt[16] = {};
  unsigned saltSize = 0;
  unsigned cycles = 0;
  uint8_t key[32] = {};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The seeds' password, so that encrypted seeds decode past their AES coder.
  static const uint16_t kPassword[] = {'p', 'w'};
  static KeyCache cache;
  unsigned sum = 0;
  SfxConfig config;
  size_t archiveStart = 0;  // as in the stub: the archive follows the configuration
  if (SfxReadConfig(data, size, 0, &config)) {
    if (config.archiveOffset > size) __builtin_trap();
    for (size_t i = 0; config.runProgram && i < config.runProgramLength; ++i)
      sum += config.runProgram[i];
    archiveStart = config.archiveOffset;
  }
  SzArchive archive;
  SzArchiveInit(&archive, data + archiveStart, size - archiveStart);
  archive.maxFolderSize = 1 << 24;  // keeps allocations within the fuzzer's memory limit
  archive.maxKeyCycles = 19;        // what 7-Zip writes; more only slows the fuzzer down
  SzArchiveSetPassword(&archive, kPassword, 2);
  archive.keyValid = cache.valid;
  std::memcpy(archive.keySalt, cache.salt, sizeof cache.salt);
  archive.keySaltSize = cache.saltSize;
  archive.keyCycles = cache.cycles;
  std::memcpy(archive.key, cache.key, sizeof cache.key);
  if (SzArchiveOpen(&archive) == SZ_OK) {
    const SzSink sink = {&sum, Folder, File, nullptr};
    SzArchiveExtract(&archive, &sink);
  }
  cache.valid = archive.keyValid;
  std::memcpy(cache.salt, archive.keySalt, sizeof cache.salt);
  cache.saltSize = archive.keySaltSize;
  cache.cycles = archive.keyCycles;
  std::memcpy(cache.key, archive.key, sizeof cache.key);
  SzArchiveFree(&archive);
  return sum == 0x7FFFFFFF;  // keeps the reads from being optimised away
}
