// The engine asset bundle that the player wires in: a bundle read from bytes with the container
// and serialized-file readers, serving the text assets (object kind 49) of every inner file by
// name. Everything is read when the bundle is made; a damaged text asset is left out, bytes that
// hold no bundle at all are refused. Main thread only.
#pragma once
#include <map>
#include <string>

#include "platform/engine/AssetBundle.h"
#include "platform/engine/Bytes.h"

class ReaderBundle : public engine::AssetBundle {
 public:
  static constexpr int TEXT_ASSET_KIND = 49;

  // Reads the bundle at the start of bytes (the buffer may be longer: the bundle carries its own
  // size); throws engine::HostError when the bytes hold no bundle.
  explicit ReaderBundle(const engine::Bytes& bytes);

  // By the asset's name, or by that name without its last extension: an asset imported from
  // "main.lua.bytes" is named "main.lua".
  engine::Bytes loadTextAsset(const std::string& name) override;
  void unload(bool unloadAllLoadedObjects) override;
  bool unloaded() const override { return unloaded_; }
  size_t textAssetCount() const { return textAssets_.size(); }

 private:
  std::map<std::string, engine::Bytes> textAssets_;  // the first asset of each name
  bool unloaded_ = false;
};
