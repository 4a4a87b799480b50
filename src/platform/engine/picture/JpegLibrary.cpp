/*
 * Names the shared library that the JPEG decoder's functions come from.
 */
#include "platform/engine/picture/JpegLibrary.h"

namespace engine::picture {

LUAHOST_OPEN_LIBRARY(JpegLibrary, LUAHOST_JPEG_FUNCTIONS, "libjpeg.so.62", "JPEG picture")

}  // namespace engine::picture
