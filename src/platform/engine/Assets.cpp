/*
 * Keeps one shared handle per registered asset and loads bundles through the host's factory.
 * Loaded bundles go through track(), so unloadUnused() can later release them by reference count.
 * The asynchronous load does its work immediately and delays only the handing out.
 */
#include "platform/engine/Assets.h"

#include <algorithm>

#include "platform/engine/AssetBundle.h"
#include "platform/engine/BundleRequest.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace engine {

void Assets::track(std::shared_ptr<void> asset) {
  if (!asset) return;
  // Compared by address. A second handle to the same asset would keep its count above 1, and
  // unloadUnused() could never drop it.
  bool known = std::any_of(assets_.begin(), assets_.end(), [&](auto& a) { return a == asset; });
  if (!known) assets_.push_back(std::move(asset));
}

size_t Assets::unloadUnused() {
  // Our own handle is the one reference left when nothing else holds the asset.
  return std::erase_if(assets_, [](auto& asset) { return asset.use_count() == 1; });
}

std::shared_ptr<AssetBundle> Assets::loadBundleFromMemory(const Bytes& bytes) {
  if (!bundleFactory_) return nullptr;
  if (!bytes) {
    Log::error("Asset bundle load from memory: no bytes");
    return nullptr;
  }
  std::shared_ptr<AssetBundle> bundle;
  try {
    bundle = bundleFactory_(bytes);
  } catch (const std::exception& e) {
    Log::error(std::string("Asset bundle load from memory failed: ") + e.what());
    return nullptr;
  }
  track(bundle);
  return bundle;
}

std::shared_ptr<BundleRequest> Assets::loadBundleFromMemoryAsync(const Bytes& bytes) {
  Engine* engine = Engine::current();
  // Without a running engine the frame number is irrelevant, as the request is then done at once.
  int64_t frame = engine ? engine->time().frameCount() : 0;
  return std::make_shared<BundleRequest>(loadBundleFromMemory(bytes), engine, frame);
}

}  // namespace engine
