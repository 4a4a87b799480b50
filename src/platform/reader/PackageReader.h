// The native package reader, module "reader": answers for the entries of one package by entry name
// (existence, uncompressed length, content). The package is a zip file or a game folder laid out
// like one (see platform/source).
//
// Threads: SetupAssetManager opens the package and publishes it with one atomic store; readers on
// any thread use it without a lock of the reader's own (the source serializes what must be).
// Replaced packages stay open for the process, so a reader never sees one freed under it.
#pragma once
#include <cstdint>

namespace reader {

// Opens the package (a zip file, or a folder). 0 on success, -1 when it is neither a readable zip nor
// a folder; the reader then answers for no entries. Entries larger than INT32_MAX bytes and directory
// entries count as absent.
int32_t SetupAssetManager(const char* packagePath);

// Nonzero when the entry is in the package.
int32_t existsAsset(const char* entry);

// The entry's uncompressed length in bytes, -1 when absent (also before any set-up).
int32_t getAssetLength(const char* entry);

// Copies the first `count` bytes of the entry's content (at most its length) to dest. Returns the
// number of bytes copied, or -1 when the entry is absent or could not be read in full (damaged or
// truncated data); bytes copied before the failure stay in dest, the rest of dest is left as it was.
int32_t loadAsset(const char* entry, uint8_t* dest, int32_t count);

}  // namespace reader
