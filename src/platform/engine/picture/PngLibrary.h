// libpng, opened with the first PNG picture decoded instead of at start-up: a game that shows no
// picture should not load it. The functions the PNG decoder calls.
#pragma once
#include <png.h>

#include "platform/engine/LibraryFunctions.h"

namespace engine::picture {

#define LUAHOST_PNG_FUNCTIONS(F)                                                                   \
  F(png_create_read_struct) F(png_create_info_struct) F(png_destroy_read_struct) F(png_set_read_fn) \
  F(png_set_user_limits) F(png_set_longjmp_fn) F(png_get_io_ptr) F(png_get_error_ptr) F(png_error)  \
  F(png_longjmp) F(png_read_info) F(png_get_image_width) F(png_get_image_height)                    \
  F(png_get_color_type) F(png_get_valid) F(png_set_expand) F(png_set_strip_16)                      \
  F(png_set_gray_to_rgb) F(png_set_interlace_handling) F(png_read_update_info) F(png_get_rowbytes)  \
  F(png_read_image) F(png_read_end)
LUAHOST_LIBRARY_FUNCTIONS(PngLibrary, LUAHOST_PNG_FUNCTIONS)

inline const PngLibrary& libpng() { return PngLibrary::get(); }

}  // namespace engine::picture
