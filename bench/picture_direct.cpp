// The native side of the picture benchmark (bench/script/pictures.lua): writes its two pictures, and
// times the reference of LoadImage, libpng and libjpeg-turbo called directly on the same bytes the
// way a C program would (the file read into memory once, no texture, no script).
//   picture_direct write DIR          writes DIR/picture.png (1024x1024 RGBA) and DIR/picture.jpg
//   picture_direct decode FILE REPS   prints the median seconds of REPS decodes, after one warm-up
#include <png.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "support/PictureSamples.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: picture_direct write DIR | picture_direct decode FILE REPS\n");
  return 2;
}

// Read cursor over bytes owned by the caller; at never passes size, so size - at cannot wrap.
struct Memory {
  const unsigned char* data;
  size_t size, at;
};

// libpng expects exactly count bytes or an error. png_error does not return: it jumps to the
// setjmp in decodePng, so the copy is never reached. With size 100 and at 90, a request for 12
// fails because only 10 remain.
void readMemory(png_structp png, png_bytep out, size_t count) {
  auto* m = static_cast<Memory*>(png_get_io_ptr(png));
  if (count > m->size - m->at) png_error(png, "end of data");
  std::memcpy(out, m->data + m->at, count);
  m->at += count;
}

// The same output as LoadImage: 8-bit RGB or RGBA rows, top first, into one malloc'd block.
bool decodePng(const unsigned char* data, size_t size) {
  Memory m{data, size, 0};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  unsigned char* pixels = nullptr;
  png_bytep* rows = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(pixels);
    std::free(rows);
    return false;
  }
  png_set_read_fn(png, &m, readMemory);
  png_read_info(png, info);
  // Palette, low-depth grey and transparency entries expand to full channels, 16-bit samples drop
  // to 8 and grey becomes RGB, which leaves 3 or 4 bytes per pixel.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  // Applies the requested conversions to info, so it has to precede png_get_rowbytes. For a
  // 1024-wide opaque palette image the stride is then 3072; the file's own row size would make the
  // block too small.
  png_read_update_info(png, info);
  png_uint_32 h = png_get_image_height(png, info);
  size_t stride = png_get_rowbytes(png, info);
  pixels = static_cast<unsigned char*>(std::malloc(stride * h));
  rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * h));
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = pixels + y * stride;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(pixels);
  std::free(rows);
  return true;
}

// manager must stay the first member: libjpeg hands back only a pointer to it, which jpegFailed
// casts to the whole struct.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which exits the process. The library requires that it not
// return, hence the jump.
[[noreturn]] void jpegFailed(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }

bool decodeJpeg(const unsigned char* data, size_t size) {
  jpeg_decompress_struct cinfo;
  JpegErrors errors;
  cinfo.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = jpegFailed;
  unsigned char* pixels = nullptr;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    std::free(pixels);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  // Set after the header, which chooses the defaults, and before decompression starts. It fixes
  // three components per pixel, as the stride below assumes.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  size_t stride = size_t{cinfo.output_width} * 3;
  pixels = static_cast<unsigned char*>(std::malloc(stride * cinfo.output_height));
  // jpeg_read_scanlines advances output_scanline itself, which both moves the row pointer and ends
  // the loop.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels + cinfo.output_scanline * stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  std::free(pixels);
  return true;
}

void writeFile(const std::string& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string command = argv[1];
  try {
    if (command == "write" && argc == 3) {
      using namespace testing_support;
      writeFile(std::string(argv[2]) + "/picture.png", makePng(PngLayout::Rgba, 1024, 1024));
      writeFile(std::string(argv[2]) + "/picture.jpg", makeJpeg(JpegLayout::Baseline, 1024, 1024));
      return 0;
    }
    if (command != "decode" || argc != 4) return usage();
    const int count = std::atoi(argv[3]);
    // atoi yields 0 for text that is not a number, so that is refused here too, and times is never
    // empty below.
    if (count <= 0) return usage();
    std::ifstream in(argv[2], std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Whatever lacks the eight-byte PNG signature goes to the JPEG decoder, so an unreadable or
    // empty file ends as "not decoded".
    bool png = bytes.size() > 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
    auto once = [&] {
      auto t0 = std::chrono::steady_clock::now();
      if (!(png ? decodePng : decodeJpeg)(bytes.data(), bytes.size())) throw std::runtime_error(std::string(argv[2]) + ": not decoded");
      return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    once();
    std::vector<double> times;
    for (int i = 0; i < count; ++i) times.push_back(once());
    // Only the middle element needs its sorted place: 5 runs take index 2, the third smallest, and
    // 4 runs also take index 2, the upper of the middle two.
    std::nth_element(times.begin(), times.begin() + count / 2, times.end());
    std::printf("%.9f\n", times[static_cast<size_t>(count / 2)]);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "picture_direct: %s\n", e.what());
    return 1;
  }
}
