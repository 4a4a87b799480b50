// The SDL textures of the engine's textures on one renderer: uploaded when first drawn and again
// after each apply(), dropped once the engine texture is gone.
#pragma once
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct SDL_Renderer;
struct SDL_Texture;

namespace engine {
class Material;
class Texture;
}

namespace render {

class TextureCache {
 public:
  explicit TextureCache(SDL_Renderer* renderer) : renderer_(renderer) {}
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // The texture to draw, null when it has no uploaded pixels.
  SDL_Texture* get(const std::shared_ptr<engine::Texture>& texture);
  // The texture as the material's shader filters it, made for this frame only; the plain texture
  // when the shader has no filter.
  SDL_Texture* filtered(const std::shared_ptr<engine::Texture>& texture, const engine::Material& material);
  // Drops the textures whose engine texture is gone, and this frame's filtered ones.
  void sweep();

 private:
  struct Entry {
    std::weak_ptr<engine::Texture> source;
    uint64_t revision = 0;
    SDL_Texture* texture = nullptr;
  };
  SDL_Renderer* renderer_;
  std::unordered_map<const engine::Texture*, Entry> entries_;
  std::vector<SDL_Texture*> frameTextures_;
};

}  // namespace render
