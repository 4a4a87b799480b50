// libjpeg-turbo, opened with the first JPEG picture decoded instead of at start-up: a game that shows
// no picture should not load it. The functions the JPEG decoder calls.
#pragma once
#include <cstdio>

// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "platform/engine/LibraryFunctions.h"

namespace engine::picture {

#define LUAHOST_JPEG_FUNCTIONS(F)                                                               \
  F(jpeg_std_error) F(jpeg_CreateDecompress) F(jpeg_destroy_decompress) F(jpeg_mem_src)         \
  F(jpeg_read_header) F(jpeg_start_decompress) F(jpeg_read_scanlines) F(jpeg_finish_decompress)
LUAHOST_LIBRARY_FUNCTIONS(JpegLibrary, LUAHOST_JPEG_FUNCTIONS)

inline const JpegLibrary& libjpeg() { return JpegLibrary::get(); }

}  // namespace engine::picture
