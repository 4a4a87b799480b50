/*
 * Runs libpng with its output going into a byte vector and its error text into a fixed buffer.
 * encodeScreenPng owns that buffer and encode makes the libpng calls, while the callbacks reach
 * vector and buffer through pointers libpng hands back. An error jumps from onError to the setjmp
 * in encode, which frees the structs and reports false.
 */
#include "platform/render/PngEncoder.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace render {

namespace {

void append(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}
void flush(png_structp) {}

struct Failure {
  char message[200] = "";
};

void onError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<Failure*>(png_get_error_ptr(png));
  // Copied out before the jump; a message longer than 199 characters is cut.
  snprintf(failure->message, sizeof failure->message, "%s", message);
  // libpng does not allow an error handler to return to it.
  png_longjmp(png, 1);
}
void onWarning(png_structp, png_const_charp) {}

// Only plain data lives in this frame, so that libpng's long jump out of it skips no destructor.
bool encode(const uint8_t* rgba, int width, int height, std::vector<uint8_t>* out, Failure* failure) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, onError, onWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // setjmp gives 0 at first and 1 after the jump, so this branch serves both a missing info struct
  // and a later error.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, append, flush);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, SCREEN_PNG_LEVEL);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  png_set_filler(png, 0, PNG_FILLER_AFTER);  // the rows stay RGBA; the alpha byte is not written
  for (int y = 0; y < height; ++y) png_write_row(png, rgba + size_t(y) * size_t(width) * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string encodeScreenPng(const uint8_t* rgba, int width, int height, std::vector<uint8_t>& out) {
  out.clear();
  Failure failure;
  if (width < 1 || height < 1) return "the picture is empty";
  if (encode(rgba, width, height, &out, &failure)) return "";
  return failure.message[0] ? failure.message : "the picture could not be encoded";
}

}  // namespace render
