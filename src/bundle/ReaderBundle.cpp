/*
 * Unpacks a bundle once, in the constructor, and afterwards answers look-ups from a map in memory.
 * Each valid inner file is scanned for text assets, whose name and contents are copied out, so
 * neither the bundle nor its files are needed once construction ends. Unloading empties the map
 * and makes later look-ups return null.
 */
#include "bundle/ReaderBundle.h"

#include <optional>

#include "bundle/AF.h"
#include "bundle/BF.h"
#include "platform/engine/HostError.h"

namespace {

struct TextAsset {
  std::string name;
  engine::Bytes script;
};

// m_Name (aligned) then m_Script, each a 32-bit length and its bytes, inside the object's own bytes.
// None when the lengths do not fit the object.
std::optional<TextAsset> readTextAsset(AF& file, const APD& object) {
  EndianBinaryReader& r = file.a_Stream;
  // Summed in 64 bits, so a large offset plus size cannot wrap and pass the check below. Eight
  // bytes is the least an object can take, as it holds two length fields.
  const int64_t end = int64_t{object.Offset} + object.Size;
  if (object.Size < 8 || end > r.Length()) return std::nullopt;
  r.Position(object.Offset);
  auto field = [&](const char* what) -> std::optional<engine::ByteBuffer> {
    int32_t length = r.ReadInt32(what);
    // With Offset 100 and Size 20, end is 120: a name of 5 bytes stops at 109, alignment moves to
    // 112, the script length takes 112 to 115, and the script may have at most 4 bytes.
    if (length < 0 || r.Position() + length > end) return std::nullopt;
    return r.ReadBytesExact(length, what);
  };
  auto name = field("text asset name");
  if (!name) return std::nullopt;
  r.AlignStream(4);
  if (r.Position() + 4 > end) return std::nullopt;
  auto script = field("text asset script");
  if (!script) return std::nullopt;
  return TextAsset{std::string(name->begin(), name->end()), std::make_shared<engine::FixedBuffer>(std::move(*script))};
}

}  // namespace

ReaderBundle::ReaderBundle(const engine::Bytes& bytes) {
  if (!bytes) throw engine::HostError("ReaderBundle: no bytes");
  // The reader gets its own copy, so the caller's buffer stays unchanged.
  BF bundle{engine::ByteBuffer(*bytes)};
  if (bundle.MemoryAssetsFileList.empty()) throw engine::HostError("ReaderBundle: the bytes hold no asset bundle");
  for (auto& inner : bundle.MemoryAssetsFileList) {
    AF file(inner.fileName, EndianBinaryReader(inner.memStream, EndianType::BigEndian));
    if (!file.valid) continue;
    for (const APD& object : file.preloadTable) {
      if (object.Type2 != TEXT_ASSET_KIND) continue;
      std::optional<TextAsset> asset;
      try {
        asset = readTextAsset(file, object);
      } catch (const engine::HostError&) {
        continue;  // a damaged asset is missing, the others still load
      }
      if (asset) textAssets_.emplace(std::move(asset->name), std::move(asset->script));
    }
  }
}

engine::Bytes ReaderBundle::loadTextAsset(const std::string& name) {
  if (unloaded_) return nullptr;
  auto it = textAssets_.find(name);
  if (it == textAssets_.end()) {
    // One extension is removed, once: "a.b.c" tries "a.b" but not "a". A name whose last dot comes
    // first would become empty and is not looked up.
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return nullptr;
    it = textAssets_.find(name.substr(0, dot));
    if (it == textAssets_.end()) return nullptr;
  }
  return it->second;
}

void ReaderBundle::unload(bool) {
  unloaded_ = true;
  // Drops the map's references; bytes already handed out live on with their holders. The argument
  // makes no difference.
  textAssets_.clear();
}
