#include "bundle/MemoryAssetsFile.h"

MemoryAssetsFile::MemoryAssetsFile(std::string name, engine::ByteBuffer bytes)
    : fileName(std::move(name)), memStream(std::make_shared<engine::MemoryStream>(std::move(bytes))) {}
