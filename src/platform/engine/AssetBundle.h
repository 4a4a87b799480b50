// Engine asset bundles: named assets loaded out of a bundle, and unloading the bundle.
// MemoryBundle is the in-memory bundle of named text assets; bundles read from bundle files are
// provided by the host through Assets::setBundleFactory.
#pragma once
#include <map>
#include <string>

#include "platform/engine/Bytes.h"

namespace engine {

class AssetBundle {
 public:
  virtual ~AssetBundle() = default;
  // The bytes of the text asset of that name, or null when the bundle has none.
  virtual Bytes loadTextAsset(const std::string& name) = 0;
  // Unloads the bundle; with unloadAllLoadedObjects also what was loaded from it.
  virtual void unload(bool unloadAllLoadedObjects) = 0;
  virtual bool unloaded() const = 0;
};

class MemoryBundle : public AssetBundle {
 public:
  void addTextAsset(const std::string& name, std::string_view bytes) { assets_[name] = bytesFrom(bytes); }
  Bytes loadTextAsset(const std::string& name) override {
    if (unloaded_) return nullptr;
    auto it = assets_.find(name);
    return it == assets_.end() ? nullptr : it->second;
  }
  void unload(bool) override { unloaded_ = true; }
  bool unloaded() const override { return unloaded_; }

 private:
  std::map<std::string, Bytes> assets_;
  bool unloaded_ = false;
};

}  // namespace engine
