// The one place that compiles the picture decoder and the PNG writer. Only PNG and JPEG are decoded,
// and no picture larger than a texture may be is decoded at all.
#include "platform/engine/Texture.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_MAX_DIMENSIONS 16384
#include <stb/stb_image.h>
static_assert(STBI_MAX_DIMENSIONS == engine::Texture::MAXIMUM_SIZE);

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
