// PNG through libpng: palette, gray and 16-bit pictures come out as 8-bit RGB, or RGBA when the
// picture has alpha or a transparent colour; interlaced pictures are put together whole.
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/engine/picture/Picture.h"
#include "platform/engine/picture/PngLibrary.h"

namespace engine::picture {
namespace {

struct Source {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  char why[200] = "";
};

void readBytes(png_structp png, png_bytep out, size_t count) {
  auto* source = static_cast<Source*>(libpng().png_get_io_ptr(png));
  if (count > source->size - source->at) libpng().png_error(png, "the file ends early");
  std::memcpy(out, source->data + source->at, count);
  source->at += count;
}

[[noreturn]] void onError(png_structp png, png_const_charp message) {
  auto* source = static_cast<Source*>(libpng().png_get_error_ptr(png));
  std::snprintf(source->why, sizeof source->why, "%s", message);
  libpng().png_longjmp(png, 1);
  std::abort();  // not reached: the pointer to png_longjmp has lost its noreturn
}

void onWarning(png_structp, png_const_charp) {}

// What png_jmpbuf gives, through the library opened on first use.
std::jmp_buf& jumpBuffer(png_structp png) {
  return *libpng().png_set_longjmp_fn(png, ::longjmp, sizeof(std::jmp_buf));
}

struct Header {
  png_uint_32 width = 0, height = 0;
  int channels = 0;
};

// libpng leaves an error through longjmp back to the setjmp below. Only readHeader and readPixels
// call setjmp, and they hold plain values only: no C++ object with a destructor may live between a
// setjmp and libpng's frames, or the jump would skip it.
bool readHeader(png_structp png, png_infop info, Header* header) {
  if (setjmp(jumpBuffer(png))) return false;
  libpng().png_read_info(png, info);
  header->width = libpng().png_get_image_width(png, info);
  header->height = libpng().png_get_image_height(png, info);
  bool alpha = (libpng().png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) ||
               libpng().png_get_valid(png, info, PNG_INFO_tRNS);
  header->channels = alpha ? 4 : 3;
  return true;
}

bool readPixels(png_structp png, png_infop info, size_t rowBytes, png_bytepp rows) {
  if (setjmp(jumpBuffer(png))) return false;
  libpng().png_set_expand(png);     // palette to RGB, gray below 8 bits to 8, a transparent colour to alpha
  libpng().png_set_strip_16(png);   // 16-bit channels keep their high byte
  libpng().png_set_gray_to_rgb(png);
  libpng().png_set_interlace_handling(png);
  libpng().png_read_update_info(png, info);
  if (libpng().png_get_rowbytes(png, info) != rowBytes) libpng().png_error(png, "rows of an unexpected size");
  libpng().png_read_image(png, rows);
  libpng().png_read_end(png, nullptr);  // the rest of the file must be there too
  return true;
}

struct Reader {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~Reader() {
    if (png) libpng().png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
};

}  // namespace

Picture decodePng(const uint8_t* data, size_t size, int64_t maxPixels) {
  Source source{data, size};
  Reader r;
  r.png = libpng().png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, onError, onWarning);
  if (r.png) r.info = libpng().png_create_info_struct(r.png);
  if (!r.info) broken("PNG", "no memory for its reader");
  libpng().png_set_read_fn(r.png, &source, readBytes);
  // Our own limits decide, with their own message; libpng's default side limit is below none of them.
  libpng().png_set_user_limits(r.png, 0x7fffffff, 0x7fffffff);

  Header header;
  if (!readHeader(r.png, r.info, &header)) broken("PNG", source.why);
  checkSize(header.width, header.height, maxPixels);
  Picture picture = allocate(header.width, header.height, header.channels);
  size_t rowBytes = size_t{header.width} * static_cast<size_t>(header.channels);
  std::vector<png_bytep> rows(header.height);
  for (size_t y = 0; y < rows.size(); ++y) rows[y] = picture.pixels.data() + y * rowBytes;
  if (!readPixels(r.png, r.info, rowBytes, rows.data())) broken("PNG", source.why);
  return picture;
}

}  // namespace engine::picture
