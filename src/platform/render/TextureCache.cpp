/*
 * Turns engine pixels into SDL textures along two paths. The plain path keeps one texture per
 * engine texture, found by address and uploaded again when the revision changes; the filtered path
 * runs a material's shader over a copy of the pixels and makes a new texture on each call. sweep()
 * destroys the filtered ones, so it must wait until they have been drawn. The cache owns what it
 * returns and must be destroyed before its renderer.
 */
#include "platform/render/TextureCache.h"

#include <SDL.h>

#include "platform/engine/Material.h"
#include "platform/engine/RenderImage.h"
#include "platform/engine/Texture.h"

namespace render {
namespace {

Uint32 sdlFormat(engine::TextureFormat format) {
  switch (format) {
    case engine::TextureFormat::RGB565: return SDL_PIXELFORMAT_RGB565;
    case engine::TextureFormat::RGB24: return SDL_PIXELFORMAT_RGB24;
    case engine::TextureFormat::RGBA32: return SDL_PIXELFORMAT_ABGR8888;  // bytes R, G, B, A
  }
  return SDL_PIXELFORMAT_ABGR8888;
}

}  // namespace

TextureCache::~TextureCache() {
  for (auto& [key, entry] : entries_) SDL_DestroyTexture(entry.texture);
  for (SDL_Texture* t : frameTextures_) SDL_DestroyTexture(t);
}

SDL_Texture* TextureCache::filtered(const std::shared_ptr<engine::Texture>& texture, const engine::Material& material) {
  const auto& shader = material.shader();
  // RGB565 packs its channels into two bytes, which the byte-per-channel copy below cannot read,
  // so it is drawn unfiltered.
  if (!texture || !shader || !shader->filters() || texture->format() == engine::TextureFormat::RGB565) return get(texture);
  const engine::ByteBuffer& pixels = texture->uploadedPixels();
  if (pixels.empty()) return nullptr;
  engine::RenderImage picture;
  picture.resize(texture->width(), texture->height());
  const int step = engine::Texture::bytesPerPixel(texture->format());
  for (size_t i = 0, n = size_t(texture->width()) * size_t(texture->height()); i < n; ++i) {
    // With a step of 3, pixel 2 is read from bytes 6 to 8 and written to 8 to 10, with alpha 255
    // in byte 11.
    for (int c = 0; c < 3; ++c) picture.pixels[i * 4 + size_t(c)] = pixels[i * size_t(step) + size_t(c)];
    picture.pixels[i * 4 + 3] = step == 4 ? pixels[i * 4 + 3] : 255;
  }
  shader->filter(material, picture);
  SDL_Texture* t = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC, picture.width,
                                     picture.height);
  if (!t) return nullptr;
  SDL_UpdateTexture(t, nullptr, picture.pixels.data(), picture.width * 4);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  frameTextures_.push_back(t);
  return t;
}

SDL_Texture* TextureCache::get(const std::shared_ptr<engine::Texture>& texture) {
  if (!texture) return nullptr;
  const engine::ByteBuffer& pixels = texture->uploadedPixels();
  if (pixels.empty()) return nullptr;
  Entry& entry = entries_[texture.get()];
  // A new engine texture may take the address of a freed one; the weak pointer then no longer
  // matches and the old upload is replaced.
  if (entry.texture && entry.source.lock() == texture && entry.revision == texture->revision()) return entry.texture;
  if (entry.texture) SDL_DestroyTexture(entry.texture);
  // Reset before the creation that may fail, so the entry never keeps a destroyed texture and the
  // next call tries again.
  entry = {texture, texture->revision(), nullptr};
  SDL_Texture* t = SDL_CreateTexture(renderer_, sdlFormat(texture->format()), SDL_TEXTUREACCESS_STATIC,
                                     texture->width(), texture->height());
  if (!t) return nullptr;
  SDL_UpdateTexture(t, nullptr, pixels.data(), texture->width() * engine::Texture::bytesPerPixel(texture->format()));
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  entry.texture = t;
  return t;
}

void TextureCache::sweep() {
  for (SDL_Texture* t : frameTextures_) SDL_DestroyTexture(t);
  frameTextures_.clear();
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.source.expired()) {
      SDL_DestroyTexture(it->second.texture);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace render
