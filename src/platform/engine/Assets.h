// The engine's asset registry: textures and asset bundles that the engine knows of, unloading of
// those nothing else references, and the factory that loads asset bundles from bytes.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/Bytes.h"

namespace engine {

class Texture;
class AssetBundle;

class Assets {
 public:
  // Registers an asset so that unloadUnused() can drop it once nothing else holds it.
  void track(std::shared_ptr<void> asset);
  // Drops every tracked asset that only the registry still holds; returns how many.
  size_t unloadUnused();
  size_t tracked() const { return assets_.size(); }

  // Asset bundles from bytes: the host wires a factory in; without one loading gives null.
  using BundleFactory = std::function<std::shared_ptr<AssetBundle>(const Bytes& bytes)>;
  void setBundleFactory(BundleFactory factory) { bundleFactory_ = std::move(factory); }
  std::shared_ptr<AssetBundle> loadBundleFromMemory(const Bytes& bytes);

 private:
  std::vector<std::shared_ptr<void>> assets_;
  BundleFactory bundleFactory_;
};

}  // namespace engine
