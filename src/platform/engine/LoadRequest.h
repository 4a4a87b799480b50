// The base of the engine's asynchronous loads that complete on a later frame; callbacks of the
// general load kind receive it.
#pragma once

namespace engine {

class LoadRequest {
 public:
  virtual ~LoadRequest() = default;
};

}  // namespace engine
