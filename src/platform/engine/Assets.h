// The engine's asset registry: textures and asset bundles that the engine knows of, unloading of
// those nothing else references, and the factory that loads asset bundles from bytes, at once or as
// a request that completes on a later frame.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "platform/engine/Bytes.h"

namespace engine {

class Texture;
class AssetBundle;
class BundleRequest;

class Assets {
 public:
  // Registers an asset so that unloadUnused() can drop it once nothing else holds it.
  void track(std::shared_ptr<void> asset);
  // Drops every tracked asset that only the registry still holds; returns how many.
  size_t unloadUnused();
  size_t tracked() const { return assets_.size(); }

  // Asset bundles from bytes: the host wires a factory in; without one loading gives null. The
  // factory may throw on bytes that hold no bundle. The bytes may be a reused buffer longer than the
  // bundle, which carries its own size.
  using BundleFactory = std::function<std::shared_ptr<AssetBundle>(const Bytes& bytes)>;
  void setBundleFactory(BundleFactory factory) { bundleFactory_ = std::move(factory); }
  // The bundle, or null (with an error logged) when there are no bytes or they hold no bundle.
  std::shared_ptr<AssetBundle> loadBundleFromMemory(const Bytes& bytes);
  // The same as a request that hands the bundle out from the next frame of the running engine on.
  // The bytes are read before this returns, so the caller may reuse their buffer at once.
  std::shared_ptr<BundleRequest> loadBundleFromMemoryAsync(const Bytes& bytes);

 private:
  std::vector<std::shared_ptr<void>> assets_;
  BundleFactory bundleFactory_;
};

}  // namespace engine
