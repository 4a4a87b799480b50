#include "platform/engine/BundleRequest.h"

#include "platform/engine/AssetBundle.h"
#include "platform/engine/Engine.h"

namespace engine {

BundleRequest::BundleRequest(std::shared_ptr<AssetBundle> bundle, Engine* engine, int64_t startFrame)
    : bundle_(std::move(bundle)), engine_(engine), startFrame_(startFrame) {}

bool BundleRequest::isDone() const {
  // Once the engine that started it is gone, no later frame can come: the request counts as done.
  Engine* now = Engine::current();
  if (!engine_ || now != engine_) return true;
  return now->time().frameCount() > startFrame_;
}

std::shared_ptr<AssetBundle> BundleRequest::bundle() const { return isDone() ? bundle_ : nullptr; }

WaitUntil BundleRequest::operator co_await() const {
  return WaitUntil{[this] { return isDone(); }};
}

}  // namespace engine
