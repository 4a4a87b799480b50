// A serialized file for the object-reader fuzz targets: no header of its own, only a reader over one
// object's bytes; the caller sets what the object readers look at (version, platform, type trees).
#pragma once
#include <memory>

#include "bundle/AF.h"

namespace fuzz_input {

inline std::unique_ptr<AF> objectFile(engine::ByteBuffer object, bool littleEndian) {
  // An empty file fails at its header and stays not valid; its reader is then replaced.
  auto file = std::make_unique<AF>("archive/CAB-fuzz", EndianBinaryReader(engine::ByteBuffer{}));
  file->a_Stream = EndianBinaryReader(std::move(object), littleEndian ? EndianType::LittleEndian : EndianType::BigEndian);
  return file;
}

}  // namespace fuzz_input
