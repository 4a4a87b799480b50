// The entry step shared by every zip extraction (the two unpacking tasks and SaveZip): where an entry
// goes below the target directory, and writing it there through one reused copy buffer.
#pragma once
#include <cstdint>
#include <string>

#include "archive/ZipReader.h"
#include "platform/engine/Bytes.h"

class ZipEntries {
 public:
  static constexpr size_t COPY_BUFFER_SIZE = 2048;

  // saveDir joined with the entry name, every "\" turned into "/". A name that is absolute or climbs
  // above saveDir with ".." is refused: nothing may be written outside saveDir.
  static std::string targetPath(const std::string& saveDir, const std::string& entryName);
  static bool isDirectory(const std::string& path) { return !path.empty() && path.back() == '/'; }

  // Writes entry `index` to path: a directory entry is created when createDirectories is set and
  // otherwise skipped; a file entry is written in chunks through copyBuffer. True when a file was written.
  static bool extract(const ZipReader& reader, int64_t index, const std::string& path, bool createDirectories,
                      engine::ByteBuffer& copyBuffer);
};
