/*
 * Builds a flat list of names, class names and byte sizes on request. Textures and meshes come
 * from their own live lists, fonts from the GUI, and components from a walk down from the scene's
 * roots. Nothing is cached, so each call walks again.
 */
#include "platform/engine/LoadedObjects.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "platform/engine/Engine.h"
#include "platform/engine/Gui.h"
#include "platform/engine/Mesh.h"
#include "platform/engine/Texture.h"

namespace engine {
namespace {

// The class name without its namespace.
std::string className(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence the free deleter. If it fails, the raw
  // type name is used.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  std::string text = status == 0 && name ? name.get() : type.name();
  size_t colon = text.rfind("::");
  return colon == std::string::npos ? text : text.substr(colon + 2);
}

void addComponents(const SceneObject& object, std::vector<LoadedObject>& out) {
  // A destroyed object hides its whole subtree; inactive objects are still listed.
  if (object.destroyed()) return;
  for (const auto& c : object.components())
    if (const Component& component = *c; !component.destroyed())
      out.push_back({object.name(), className(typeid(component)), component.memorySize()});
  for (const auto& child : object.children()) addComponents(*child, out);
}

bool wanted(ObjectKind kind, ObjectKind of) { return kind == ObjectKind::All || kind == of; }

}  // namespace

const char* kindName(ObjectKind kind) {
  // Indexed by the enum's value, so the order must follow ObjectKind: Mesh is 2 and gives "Mesh".
  static const char* names[] = {"Object", "Texture", "Mesh", "Material", "AnimationClip", "AudioClip", "Font", "Component"};
  return names[static_cast<int>(kind)];
}

std::vector<LoadedObject> loadedObjects(Engine& engine, ObjectKind kind) {
  std::vector<LoadedObject> out;
  // All passes each test, giving textures, meshes, fonts, then components.
  if (wanted(kind, ObjectKind::Texture))
    Texture::forEach([&](const Texture& t) { out.push_back({t.name(), "Texture", t.memorySize()}); });
  if (wanted(kind, ObjectKind::Mesh))
    Mesh::forEach([&](const Mesh& m) { out.push_back({m.name, "Mesh", m.memorySize()}); });
  if (wanted(kind, ObjectKind::Font))
    for (const auto& f : engine.gui().fonts()) out.push_back({f.name, "Font", f.bytes});
  if (wanted(kind, ObjectKind::Component))
    for (const auto& root : engine.roots()) addComponents(*root, out);
  return out;
}

}  // namespace engine
