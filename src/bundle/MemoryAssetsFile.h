// One inner file of a bundle: its name as stored and an in-memory stream over a private copy of its
// bytes, positioned at 0.
#pragma once
#include <memory>
#include <string>

#include "platform/engine/Bytes.h"
#include "platform/engine/MemoryStream.h"

class MemoryAssetsFile {
 public:
  MemoryAssetsFile(std::string fileName, engine::ByteBuffer bytes);

  std::string fileName;
  std::shared_ptr<engine::MemoryStream> memStream;
};
