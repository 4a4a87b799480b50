// CommonInterface: a few engine and script-runtime chores that scripts call: a synthetic click on a
// scene object, a Java class's static field, the camera's grayscale effect, filling a script table
// from bytes and setting a mesh's four texture coordinates. Main thread only; setUV shares the
// class's scratch vectors and is not re-entrant.
#pragma once
#include <array>
#include <memory>
#include <vector>

#include "platform/android/JavaBridge.h"
#include "platform/engine/Bytes.h"
#include "platform/engine/Vector.h"

namespace engine {
class Camera;
class Mesh;
class SceneObject;
}  // namespace engine

class CommonInterface {
 public:
  static inline std::array<engine::Vector2, 4> list{};  // setUV's four coordinates
  static inline engine::Vector2 temp{};

  // Runs the pointer-click handlers of the object's own event trigger, with pointer data bound to
  // the scene's UI event system.
  static void PointerClickHandler(engine::SceneObject* clickObj);
  static std::shared_ptr<android::JavaObject> GetAndroidJavaActivity(const std::string& javaClass,
                                                                     const std::string& activity);
  // Switches the grayscale effect of the camera's object on (adding it when missing) or off.
  static void cameraGray(engine::Camera* camera, bool state);
  // The four coordinates as the mesh's texture coordinates.
  static void setUV(engine::Mesh& mesh, const std::array<engine::Vector2, 4>& uv);
};
