/*
 * Names the shared library that the PNG decoder's functions come from.
 */
#include "platform/engine/picture/PngLibrary.h"

namespace engine::picture {

LUAHOST_OPEN_LIBRARY(PngLibrary, LUAHOST_PNG_FUNCTIONS, "libpng16.so.16", "PNG picture")

}  // namespace engine::picture
