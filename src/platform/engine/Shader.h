// Shaders: programs that draw through a material. The stand-in has no GPU; its shaders are small CPU
// programs looked up by name (Shader::Find). A shader copies a source picture to a destination through
// a material's properties (camera effects), or changes a UI picture's pixels (the dissolve).
#pragma once
#include <memory>
#include <string>

#include "platform/engine/RenderImage.h"

namespace engine {

class Material;

class Shader {
 public:
  // source -> destination through the material; destination has source's size.
  using Blit = void (*)(const Material& material, const RenderImage& source, RenderImage& destination);
  // Changes a picture in place through the material (a UI image's texture before it is drawn).
  using Filter = void (*)(const Material& material, RenderImage& picture);

  static constexpr const char* OLD_FILM = "Hidden/OldFilmEffect";
  static constexpr const char* DISSOLVE = "UI/Dissolve";

  Shader(std::string name, Blit blit, Filter filter) : name_(std::move(name)), blit_(blit), filter_(filter) {}

  const std::string& name() const { return name_; }
  bool isSupported() const { return true; }
  // A shader without a blit program copies plainly.
  void blit(const Material& material, const RenderImage& source, RenderImage& destination) const;
  bool filters() const { return filter_ != nullptr; }
  void filter(const Material& material, RenderImage& picture) const {
    if (filter_) filter_(material, picture);
  }

  // Seconds of the frame being drawn, as shaders see them (set by the renderer).
  static inline float time = 0;

  // A built-in shader by name; null for an unknown one.
  static std::shared_ptr<const Shader> Find(const std::string& name);

 private:
  std::string name_;
  Blit blit_;
  Filter filter_;
};

}  // namespace engine
