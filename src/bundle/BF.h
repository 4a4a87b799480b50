// The bundle container reader: recognises a bundle by its signature (from a path or from bytes),
// undoes the container's compression and lists the inner files. LZMA data goes through the two
// class-wide callbacks, which the decode runner installs before its first job; everything else
// (including LZ4) is decoded here. Runs on the decode worker, one object per job.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "bundle/EndianBinaryReader.h"
#include "bundle/MemoryAssetsFile.h"
#include "platform/engine/Bytes.h"
#include "platform/script/CallbackTypes.h"

class BF {
 public:
  using MemoryAssetsFile = ::MemoryAssetsFile;
  using STREAM_DECOMPRESS = script::StreamDecompress;
  using STREAM_DECOMPRESS_SIZE = script::StreamDecompressSize;

  // Data that carries its own length (the LZMA container).
  static inline STREAM_DECOMPRESS StreamDecompress;
  // Properties plus a raw stream whose output length the caller gives.
  static inline STREAM_DECOMPRESS_SIZE StreamDecompressSize;

  // A bundle file; a path ending exactly in ".lz4" is an LZ4 wrapper around the bundle.
  explicit BF(const std::string& fileName);
  // A bundle held in memory (moved in: the container is read in place).
  explicit BF(engine::ByteBuffer filebuffer);

  int32_t format = 0;
  std::string versionPlayer;
  std::string versionEngine;
  std::vector<MemoryAssetsFile> MemoryAssetsFileList;

 private:
  void readBundle(EndianBinaryReader& reader);
  void ReadFormat6(EndianBinaryReader& reader, bool padding);
  void getFiles(EndianBinaryReader& reader, int32_t offset);
};
