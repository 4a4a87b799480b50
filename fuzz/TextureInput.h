// Input layout of the texture-record fuzz target, shared with the seed generator: two bytes choose
// the file's version numbers, byte order, platform and generation; the texture object's bytes follow.
//   byte 0    version (index into textureVersions)
//   byte 1    bit 0: little-endian, bit 1: platform -2 (the package platform, with its prefix),
//             bits 2-3: generation (index into textureGenerations)
//   the rest  the object's bytes
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "platform/engine/Bytes.h"

namespace fuzz_input {

// Every version branch, and arrays too short for the comparisons made.
inline const std::vector<std::vector<int32_t>> textureVersions = {
    {2, 5, 0, 5}, {2, 6, 1, 1}, {3, 4, 0, 1}, {3, 5, 7, 6}, {4, 7, 2, 1}, {5, 1, 0, 1}, {5, 2, 0, 1},
    {5, 3, 0, 1}, {5, 6, 4, 2}, {2017, 4, 3, 1}, {2, 0, 1, 8, 1, 0, 2}, {6, 0, 0, 1}, {5}, {3}, {2}, {}};
inline constexpr std::array<int32_t, 4> textureGenerations = {9, 14, 17, 6};

struct TextureInput {
  std::vector<int32_t> version;
  bool littleEndian = false;
  bool packagePlatform = false;
  int32_t generation = 9;
  engine::ByteBuffer object;
};

inline TextureInput parseTexture(const uint8_t* data, size_t size) {
  TextureInput in;
  if (size < 2) return in;
  in.version = textureVersions[data[0] % textureVersions.size()];
  in.littleEndian = data[1] & 1;
  in.packagePlatform = data[1] & 2;
  in.generation = textureGenerations[(data[1] >> 2) & 3];
  in.object.assign(data + 2, data + size);
  return in;
}

// The inverse, for seeds: versionIndex into textureVersions, generationIndex into textureGenerations.
inline engine::ByteBuffer writeTexture(uint8_t versionIndex, bool littleEndian, bool packagePlatform,
                                       uint8_t generationIndex, const engine::ByteBuffer& object) {
  engine::ByteBuffer out = {versionIndex, static_cast<uint8_t>((littleEndian ? 1 : 0) | (packagePlatform ? 2 : 0) |
                                                               ((generationIndex & 3) << 2))};
  out.insert(out.end(), object.begin(), object.end());
  return out;
}

}  // namespace fuzz_input
