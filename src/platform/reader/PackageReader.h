// The native package reader, module "reader": answers for the entries of one package zip by entry
// name (existence, uncompressed length, content).
//
// Threads: setupAssetManager builds an immutable index of the package and publishes it with one
// atomic store; readers on any thread look entries up in it without a lock and read through a zip
// handle of their own thread (a zip handle must not be shared between threads). Only opening a
// handle, once per thread and set-up, is serialized. Replaced indices stay alive for the process, so
// a reader never sees one freed under it.
#pragma once
#include <cstdint>

namespace reader {

// Opens the package file and indexes its entries. 0 on success, -1 when the file is not a readable
// zip; the reader then answers for no entries. Entries larger than INT32_MAX bytes and directory
// entries are left out of the index, so they count as absent.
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
