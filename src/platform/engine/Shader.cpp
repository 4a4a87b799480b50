/*
 * Hands out the built-in CPU shaders by name and runs a shader's blit program, falling back to a
 * plain copy.
 */
#include "platform/engine/Shader.h"

#include <map>

#include "platform/engine/BuiltinShaders.h"

namespace engine {

void Shader::blit(const Material& material, const RenderImage& source, RenderImage& destination) const {
  if (blit_) blit_(material, source, destination);
  else destination.copyFrom(source);
}

std::shared_ptr<const Shader> Shader::Find(const std::string& name) {
  // Built once, on the first lookup, so each later lookup of a name returns the same shared
  // instance.
  static const std::map<std::string, std::shared_ptr<const Shader>> builtins = {
      {OLD_FILM, std::make_shared<Shader>(OLD_FILM, &builtin_shaders::oldFilm, nullptr)},
      {DISSOLVE, std::make_shared<Shader>(DISSOLVE, nullptr, &builtin_shaders::dissolve)},
  };
  auto it = builtins.find(name);
  return it == builtins.end() ? nullptr : it->second;
}

}  // namespace engine
