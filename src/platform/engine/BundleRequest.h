// An asset-bundle load from memory that completes on a later frame: isDone() turns true on the
// first frame after the one it was started on, and bundle() then gives what was loaded (null when
// the bytes held no bundle). Main thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/engine/LoadRequest.h"
#include "platform/engine/Task.h"

namespace engine {

class AssetBundle;
class Engine;

class BundleRequest : public LoadRequest {
 public:
  // The bundle is loaded already; the request hands it out from the frame after startFrame of
  // engine's clock. Without an engine it is done at once.
  BundleRequest(std::shared_ptr<AssetBundle> bundle, Engine* engine, int64_t startFrame);

  bool isDone() const;
  // The loaded bundle once done; null before, and when the load failed.
  std::shared_ptr<AssetBundle> bundle() const;

  // co_await *request inside a task waits until the request is done.
  WaitUntil operator co_await() const;

 private:
  std::shared_ptr<AssetBundle> bundle_;
  Engine* engine_;  // compared with the running engine only, never reached through once it is gone
  int64_t startFrame_;
};

}  // namespace engine
