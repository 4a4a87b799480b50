// The engine facilities' own argument types of the callbacks that scripts hand to the engine
// (camera, log, scene, audio, font, layout, canvas, text input, skeletal animation, UI events,
// collisions). Most are opaque here: nothing in this engine calls those callbacks yet.
#pragma once
#include <cstdint>
#include <vector>

// Asynchronous loads, and what UI event and collision handlers receive: the engine's own records.
#include "platform/engine/BundleRequest.h"
#include "platform/engine/Camera.h"
#include "platform/engine/CollisionRecord.h"
#include "platform/engine/LoadRequest.h"
#include "platform/engine/UiEventData.h"

namespace engine {

class Font {};
class FloatArray {
 public:
  std::vector<float> values;
};
// The rectangle transform of a UI layout element.
class LayoutRect {};
// The skeletal-animation runtime's skeleton and its mesh generator's buffers.
class AnimatedSkeleton {};
struct MeshGeneratorBuffers {
  int32_t vertexCount = 0;
  int32_t submeshCount = 0;
};

// A loaded scene, passed by value.
struct Scene {
  int32_t handle = 0;
  int32_t buildIndex = -1;
};
enum class SceneLoadMode : int32_t { Single = 0, Additive = 1 };
enum class LogKind : int32_t { Error = 0, Assert = 1, Warning = 2, Log = 3, Exception = 4 };

}  // namespace engine
