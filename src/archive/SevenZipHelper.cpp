/*
 * Compresses and decompresses buffers and streams by handing them to LzmaContainer with one fixed
 * group of encoder settings. Those settings are built on first use from two parallel arrays,
 * property names and values, and the marker is derived from them in turn. Decoding uses neither:
 * it reads what it needs from the container, and no marker check comes before it, so callers ask
 * isCompress first when the input may be plain.
 */
#include "archive/SevenZipHelper.h"

#include <algorithm>

#include "archive/LzmaContainer.h"
#include "platform/engine/HostError.h"

namespace {

using ID = SevenZipHelper::CoderPropID;

// The encoder settings named by the property list, applied in its order.
const LzmaEncoderSettings& helperSettings() {
  // Built on the first call because properties holds a std::string and is filled during static
  // initialisation; a call from another file's static initialiser could come too early. If the
  // lambda throws, the next call tries again.
  static const LzmaEncoderSettings settings = [] {
    LzmaEncoderSettings s;
    for (size_t i = 0; i < SevenZipHelper::propIDs.size(); ++i) {
      const auto& value = SevenZipHelper::properties[i];
      // std::get throws std::bad_variant_access when a value's type does not fit its property.
      auto number = [&] { return static_cast<uint32_t>(std::get<int32_t>(value)); };
      switch (SevenZipHelper::propIDs[i]) {
        case ID::DictionarySize: s.dictionary = number(); break;
        case ID::PosStateBits: s.posBits = number(); break;
        case ID::LitContextBits: s.literalContextBits = number(); break;
        case ID::LitPosBits: s.literalPosBits = number(); break;
        case ID::Algorithm: s.normalMode = number() != 0; break;
        case ID::NumFastBytes: s.fastBytes = number(); break;
        case ID::MatchFinder:
          if (std::get<std::string>(value) != "bt4") throw engine::HostError("unsupported match finder");
          break;
        case ID::EndMarker: s.endMarker = std::get<bool>(value); break;
      }
    }
    return s;
  }();
  return settings;
}

const LzmaContainer::Properties& helperMarker() {
  static const LzmaContainer::Properties marker = LzmaContainer::properties(helperSettings());
  return marker;
}

std::shared_ptr<engine::MemoryStream> decodedStream(engine::ByteBuffer bytes) {
  return std::make_shared<engine::MemoryStream>(std::move(bytes));
}

}  // namespace

const std::array<SevenZipHelper::CoderPropID, 8> SevenZipHelper::propIDs = {
    ID::DictionarySize, ID::PosStateBits, ID::LitContextBits, ID::LitPosBits,
    ID::Algorithm,      ID::NumFastBytes, ID::MatchFinder,    ID::EndMarker};
// Position pairs each value with propIDs, so both arrays must change together: entry 5, 128,
// belongs to NumFastBytes.
const std::array<SevenZipHelper::PropertyValue, 8> SevenZipHelper::properties = {
    dictionary, 2, 3, 0, 2, 128, std::string("bt4"), eos};

engine::Bytes SevenZipHelper::Compress(const engine::ByteBuffer& input) {
  return std::make_shared<engine::FixedBuffer>(LzmaContainer::encode(input.data(), input.size(), helperSettings()));
}

engine::Bytes SevenZipHelper::Decompress(const engine::ByteBuffer& input) { return Decompress(input, input.size()); }

engine::Bytes SevenZipHelper::Decompress(const engine::ByteBuffer& input, size_t length) {
  // The smaller size wins: a 4096-byte buffer holding 100 bytes is decoded over 100, and a length
  // of 5000 is cut to 4096.
  return std::make_shared<engine::FixedBuffer>(LzmaContainer::decode(input.data(), std::min(length, input.size())));
}

std::shared_ptr<engine::MemoryStream> SevenZipHelper::StreamDecompress(engine::MemoryStream& input) {
  const std::span<const uint8_t> in = input.buffer();
  size_t consumed = 0;
  auto out = decodedStream(LzmaContainer::decode(in.data(), in.size(), &consumed));
  // Consumed bytes are counted from the start of the buffer, so this is an absolute position. If
  // decoding throws, the position stays as it was.
  input.setPosition(static_cast<int64_t>(consumed));
  return out;
}

std::shared_ptr<engine::MemoryStream> SevenZipHelper::StreamDecompress(engine::MemoryStream& input, int64_t outSize) {
  const std::span<const uint8_t> in = input.buffer();
  size_t consumed = 0;
  auto out = decodedStream(LzmaContainer::decodeRaw(in.data(), in.size(), outSize, &consumed));
  input.setPosition(static_cast<int64_t>(consumed));
  return out;
}

// Null gives false before anything is dereferenced.
bool SevenZipHelper::isCompress(const engine::Bytes& bytes) { return bytes && isCompress(*bytes, bytes->size()); }

bool SevenZipHelper::isCompress(const engine::ByteBuffer& bytes, size_t length) {
  return LzmaContainer::hasMarker(bytes, length, helperMarker());
}
