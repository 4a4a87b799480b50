// Test-only sample inputs for the readers' fuzz targets: small bundles of every signature, format
// and codec, serialized files of every generation and byte order, objects with the type trees they
// are read with, and texture objects laid out for a given engine version.
#pragma once
#include <cstdint>
#include <vector>

#include "SerializedWriter.h"
#include "platform/engine/Bytes.h"

namespace bundle_writer {

// Containers of every signature and format, every blocks-info and block codec, flags 0x80.
std::vector<engine::ByteBuffer> bundleSeeds();
// Serialized files of generations 6 to 9 and 14 to 17, both byte orders, both type-tree layouts.
std::vector<engine::ByteBuffer> serializedSeeds();

struct ObjectSeed {
  TreeNode root;  // the class's own node; its children are the members
  engine::ByteBuffer bytes;
  bool littleEndian = true;
};
// Objects whose trees use strings, arrays, nested and aligned structures, pairs and typeless data.
std::vector<ObjectSeed> objectSeeds();

// A texture object as a file of these version numbers stores it (missing numbers count as 0);
// generation decides the width of the package prefix's path ids.
engine::ByteBuffer textureObject(const std::vector<int32_t>& version, bool littleEndian, bool packagePrefix,
                                 int32_t generation, bool streamed);

}  // namespace bundle_writer
