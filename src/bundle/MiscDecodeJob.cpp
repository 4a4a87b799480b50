// The decode job: bundle → serialized files → names, description dictionaries and the last texture.
#include <array>
#include <deque>
#include <filesystem>
#include <fstream>

#include "bundle/AF.h"
#include "bundle/Describe.h"
#include "bundle/Misc.h"
#include "bundle/T2D.h"
#include "platform/engine/HostError.h"

namespace {

// Subtracting this from a format code gives the index into BLOCK_EDGE: 52 gives 4 and 58 gives 10,
// both blocks of 10x10. A code whose index falls outside the array is handled as raw image bytes.
constexpr int32_t FIRST_BLOCK_FORMAT = 48;
// Square block edge of the block formats 48..59: colour, then colour with alpha.
constexpr std::array<int32_t, 12> BLOCK_EDGE = {4, 5, 6, 8, 10, 12, 4, 5, 6, 8, 10, 12};
constexpr uint16_t KIND_TEXTURE = 28;
constexpr uint16_t KIND_DESCRIBED = 213;
constexpr std::array<uint16_t, 6> NAMED_KINDS = {21, 74, 90, 91, 115, KIND_DESCRIBED};
// With _num = 4 the buffer asked for is 4 << 22 = 16,777,216 bytes, exactly a 2048x2048 texture at
// 4 bytes per pixel.
constexpr int NUM_SHIFT = 22;  // _num × 4 MiB

bool named(uint16_t kind) {
  for (uint16_t k : NAMED_KINDS)
    if (k == kind) return true;
  return false;
}

// Files of generation 6 carry no usable engine version; the bundle's own one stands in, except in
// the main data file, whose version is its own.
void takeBundleVersion(AF& file, const BF& bundle, const std::optional<std::string>& path) {
  if (file.fileGen != 6) return;
  if (path && std::filesystem::path(*path).filename() == "mainData") return;
  // The three fields come from one string and must change together. The texture reader picks its
  // layout by the digits in version, so this has to happen before any texture of the file is read.
  file.m_Version = bundle.versionEngine;
  file.version = AF::versionDigits(bundle.versionEngine);
  file.buildType = AF::splitBuildType(bundle.versionEngine);
}

// False when the object lies beyond its file: it is skipped altogether.
bool readName(APD& asset) {
  // The reader belongs to the file and is shared by its objects, so the position is set from the
  // object's own offset and nothing is assumed about where the last read ended.
  EndianBinaryReader& r = asset.sourceFile->a_Stream;
  if (r.Length() < int64_t(asset.Offset) + 4) return false;
  r.Position(asset.Offset);
  int32_t length = r.ReadInt32("object name length");
  // A length that is zero, negative or too large for the object leaves Text as it was, yet the
  // result is still true, so a described object without a usable name is still collected. With
  // Size 20, lengths 1 to 15 are read.
  if (length > 0 && length < asset.Size - 4) {
    r.Require(length, "object name");
    std::string& text = asset.Text.emplace(static_cast<size_t>(length), '\0');
    r.ReadInto(reinterpret_cast<uint8_t*>(text.data()), length, "object name");
  }
  return true;
}

void writeOutput(const std::string& file, const engine::Bytes& bytes, int64_t size) {
  std::filesystem::path target(file);
  if (target.has_parent_path() && !std::filesystem::exists(target.parent_path()))
    std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  if (size > 0) out.write(reinterpret_cast<const char*>(bytes->data()), size);
  // Closing flushes what is still buffered, so the stream is tested after it; a write that fails
  // that late is then reported too.
  out.close();
  if (!out) throw engine::HostError("Misc: cannot write " + file);
}

}  // namespace

// Works in two passes: first every inner file is opened and the invalid ones are noted in
// skippedFiles, then the objects of the remaining files are walked in order. Each texture
// overwrites the result of the one before, so the last one supplies the output, while descriptions
// accumulate. A HostError on the way ends the whole job.
void Misc::decodeJob(bool fromBuffer) {
  skippedFiles.clear();
  std::optional<BF> bundle;
  if (fromBuffer) {
    // The member gives up its reference before takeOrCopy runs; otherwise the buffer would count
    // as held elsewhere and be copied.
    engine::Bytes held = std::move(fileBuffer);
    fileBuffer.reset();
    if (!held) throw engine::HostError("Misc: no bundle bytes");
    // A script's array stays as it is, so it is copied; a buffer nobody else holds any more (the
    // package reader's, handed over) is taken without a copy.
    bundle.emplace(engine::takeOrCopy(std::move(held)));
  } else {
    bundle.emplace(*path);
  }

  // Objects refer back to their file through sourceFile, and a deque leaves its elements in place
  // while others are added at the end.
  std::deque<AF> files;
  for (const BF::MemoryAssetsFile& inner : bundle->MemoryAssetsFileList) {
    files.emplace_back(inner.fileName, EndianBinaryReader(inner.memStream, EndianType::BigEndian));
    if (!files.back().valid) {
      skippedFiles.push_back(inner.fileName + ": " + files.back().error);
      files.pop_back();
      continue;
    }
    takeBundleVersion(files.back(), *bundle, path);
  }

  desList.clear();
  bytes.reset();
  flag2 = false;
  int64_t outputSize = 0;
  for (AF& file : files) {
    for (APD& asset : file.preloadTable) {
      if (named(asset.Type2)) {
        if (readName(asset) && asset.Type2 == KIND_DESCRIBED) {
          Describe::collect(asset, desList.emplace_back());
          // A list that has reached CHUNK entries is passed on while the job is still running; the
          // call at the end of the job covers a list that stays shorter.
          if (desList.size() >= MiscChunks::CHUNK) chunks().publish(desList);
        }
        continue;
      }
      if (asset.Type2 != KIND_TEXTURE) continue;
      T2D texture(asset, true);
      a = texture.a;
      b = texture.b;
      int32_t k = texture.tt - FIRST_BLOCK_FORMAT;
      if (k < 0 || k >= int32_t(BLOCK_EDGE.size())) {
        // Image bytes stored outside the serialized file leave d null, and a raw texture then has
        // nothing to deliver.
        if (!texture.d) throw engine::HostError("Misc: texture \"" + texture.n + "\" has no image bytes in the bundle");
        flag2 = false;
        textureFormat = texture.tt;
        bytes = texture.d;
        outputSize = int64_t(bytes->size());
        continue;
      }
      flag2 = true;
      if (_num < 0) throw engine::HostError("Misc: bytes per pixel " + std::to_string(_num) + " is negative");
      // Widened before the shift, as a 32-bit value would overflow from _num = 512 on. The sign is
      // checked first, so wanted cannot be negative.
      int64_t wanted = int64_t(_num) << NUM_SHIFT;
      // The shared buffer is kept when it is large enough and wanted does not exceed
      // MAX_BUFF_SIZE; above that limit each block texture gets a new one.
      if (!buffer || wanted > MAX_BUFF_SIZE || int64_t(buffer->size()) < wanted) buffer = engine::makeBytes(wanted);
      bytes = buffer;
      // The bytes actually used, which can be far fewer than the buffer holds: 1024x512 at 4 bytes
      // is 2,097,152. The check against the buffer's size must come before the decoder writes into
      // it.
      outputSize = int64_t(a) * b * _num;
      if (outputSize > int64_t(buffer->size()))
        throw engine::HostError("Misc: texture \"" + texture.n + "\" of " + std::to_string(a) + "x" + std::to_string(b) +
                                " needs " + std::to_string(outputSize) + " bytes, the output buffer holds " +
                                std::to_string(buffer->size()));
      // Just the decoder that _flag selects has to be installed, and a job that meets no
      // block-compressed texture needs neither.
      if (_flag ? !dech : !dec) throw engine::HostError("Misc: no block decoder installed (Misc.init)");
      if (_flag)
        dech(texture.d, a, b, buffer, BLOCK_EDGE[k], BLOCK_EDGE[k]);
      else
        dec(texture.d, a, b, buffer, BLOCK_EDGE[k], BLOCK_EDGE[k]);
    }
  }

  // A bundle without a texture fails here even if descriptions were collected, and before an
  // output file is created.
  if (!bytes) throw engine::HostError("[MISC] decode error bytes==null");
  if (path3) writeOutput(*path3, bytes, outputSize);
  chunks().publish(desList);
}
