// A material: a shader and the named float, colour and texture properties that the shader reads
// ("_Cutoff", "_SepiaColor"). A property that was never set reads as absent. Main thread only.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "platform/engine/Shader.h"
#include "platform/engine/Vector.h"

namespace engine {

class Texture;

class Material {
 public:
  explicit Material(std::shared_ptr<const Shader> shader) : shader_(std::move(shader)) {}

  const std::shared_ptr<const Shader>& shader() const { return shader_; }

  void SetFloat(const std::string& name, float value) { set(name, value); }
  void SetColor(const std::string& name, const Color& value) { set(name, value); }
  void SetTexture(const std::string& name, std::shared_ptr<Texture> value) { set(name, std::move(value)); }
  std::optional<float> getFloat(const std::string& name) const { return get<float>(name); }
  std::optional<Color> getColor(const std::string& name) const { return get<Color>(name); }
  std::shared_ptr<Texture> getTexture(const std::string& name) const {
    return get<std::shared_ptr<Texture>>(name).value_or(nullptr);
  }
  bool has(const std::string& name) const { return properties_.contains(name); }
  // How often the property was written (what a behaviour writes, and when, is part of its contract).
  size_t writes(const std::string& name) const {
    auto it = writes_.find(name);
    return it == writes_.end() ? 0 : it->second;
  }

  // Kept out of the scene's saved data and of its object lists (effect materials made at run time).
  bool hidden = false;

 private:
  using Value = std::variant<float, Color, std::shared_ptr<Texture>>;
  void set(const std::string& name, Value value) {
    properties_[name] = std::move(value);
    ++writes_[name];
  }
  template <class T>
  std::optional<T> get(const std::string& name) const {
    auto it = properties_.find(name);
    if (it == properties_.end() || !std::holds_alternative<T>(it->second)) return std::nullopt;
    return std::get<T>(it->second);
  }
  std::shared_ptr<const Shader> shader_;
  std::map<std::string, Value> properties_;
  std::map<std::string, size_t> writes_;
};

}  // namespace engine
