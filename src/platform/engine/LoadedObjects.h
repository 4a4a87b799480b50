// The engine's enumeration of its loaded objects of one kind with their memory sizes: textures,
// meshes, the GUI's fonts and the scene's components (this engine has no materials, animation or
// audio clips, so those kinds are always empty).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

class Engine;

enum class ObjectKind { All, Texture, Mesh, Material, AnimationClip, AudioClip, Font, Component };

struct LoadedObject {
  std::string name;
  std::string type;  // the object's class name
  int64_t size = 0;  // bytes
};

std::vector<LoadedObject> loadedObjects(Engine& engine, ObjectKind kind);
// The engine's type name of a kind ("Object" for All).
const char* kindName(ObjectKind kind);

}  // namespace engine
