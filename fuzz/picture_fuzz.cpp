// Fuzz target: PNG or JPEG bytes into a texture, with the pixel limit low enough that no input can
// ask for more than a few megabytes. A load that reports success must hold the whole picture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/engine/Texture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr int64_t limit = 1 << 20;
  engine::Texture texture(2, 2, engine::TextureFormat::RGB565, false);
  if (!texture.loadImage(engine::ByteBuffer(data, data + size), limit)) {
    if (texture.width() != 2 || texture.height() != 2 || texture.pixels().size() != 8) std::abort();
    return 0;
  }
  size_t expected = static_cast<size_t>(texture.width()) * static_cast<size_t>(texture.height()) *
                    static_cast<size_t>(engine::Texture::bytesPerPixel(texture.format()));
  if (int64_t{texture.width()} * texture.height() > limit || texture.pixels().size() != expected) std::abort();
  return 0;
}
