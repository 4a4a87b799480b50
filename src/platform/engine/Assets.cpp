#include "platform/engine/Assets.h"

#include <algorithm>

#include "platform/engine/AssetBundle.h"

namespace engine {

void Assets::track(std::shared_ptr<void> asset) {
  if (!asset) return;
  bool known = std::any_of(assets_.begin(), assets_.end(), [&](auto& a) { return a == asset; });
  if (!known) assets_.push_back(std::move(asset));
}

size_t Assets::unloadUnused() {
  // Our own handle is the one reference left when nothing else holds the asset.
  return std::erase_if(assets_, [](auto& asset) { return asset.use_count() == 1; });
}

std::shared_ptr<AssetBundle> Assets::loadBundleFromMemory(const Bytes& bytes) {
  if (!bytes || !bundleFactory_) return nullptr;
  auto bundle = bundleFactory_(bytes);
  track(bundle);
  return bundle;
}

}  // namespace engine
