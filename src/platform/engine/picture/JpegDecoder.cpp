// JPEG through libjpeg-turbo: baseline and progressive, colour and gray, all come out as 8-bit RGB.
// Every warning of the library that means lost pixels (a cut file, corrupt entropy data) fails the
// picture: it would otherwise be filled with gray and reported as loaded. Stray bytes between two
// segments lose nothing, and cameras and editors write them, so that warning alone is let through.
#include <csetjmp>
#include <cstdio>

#include "platform/engine/picture/JpegLibrary.h"
#include "platform/engine/picture/Picture.h"

#include <jerror.h>

namespace engine::picture {
namespace {

// A progressive picture needs a dozen scans or so; thousands of tiny ones would keep the decoder
// busy for minutes on a picture of a few kilobytes.
constexpr int MAXIMUM_SCANS = 500;

struct Errors {
  jpeg_error_mgr manager;  // first, so that the library's pointer to it is a pointer to this
  jpeg_progress_mgr progress;
  std::jmp_buf jump;
  char why[JMSG_LENGTH_MAX];
};

[[noreturn]] void onError(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<Errors*>(cinfo->err);
  errors->manager.format_message(cinfo, errors->why);
  std::longjmp(errors->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code != JWRN_EXTRANEOUS_DATA) onError(cinfo);
}

void onProgress(j_common_ptr cinfo) {
  if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number <= MAXIMUM_SCANS) return;
  auto* errors = reinterpret_cast<Errors*>(cinfo->err);
  std::snprintf(errors->why, sizeof errors->why, "more than %d scans", MAXIMUM_SCANS);
  std::longjmp(errors->jump, 1);
}

struct Header {
  JDIMENSION width = 0, height = 0;
  int components = 0;
};

// The library leaves an error through longjmp back to the setjmp below. Only readHeader and
// readPixels call setjmp, and they hold plain values only: no C++ object with a destructor may live
// between a setjmp and the library's frames, or the jump would skip it.
bool readHeader(jpeg_decompress_struct* cinfo, Errors* errors, const uint8_t* data, size_t size, Header* header) {
  if (setjmp(errors->jump)) return false;
  libjpeg().jpeg_CreateDecompress(cinfo, JPEG_LIB_VERSION, sizeof(jpeg_decompress_struct));
  cinfo->progress = &errors->progress;
  libjpeg().jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  libjpeg().jpeg_read_header(cinfo, TRUE);
  header->width = cinfo->image_width;
  header->height = cinfo->image_height;
  header->components = cinfo->num_components;
  return true;
}

bool readPixels(jpeg_decompress_struct* cinfo, Errors* errors, uint8_t* pixels) {
  if (setjmp(errors->jump)) return false;
  cinfo->out_color_space = JCS_RGB;
  libjpeg().jpeg_start_decompress(cinfo);
  size_t rowBytes = size_t{cinfo->output_width} * 3;
  if (cinfo->output_components != 3 || cinfo->output_width != cinfo->image_width ||
      cinfo->output_height != cinfo->image_height) {
    std::snprintf(errors->why, sizeof errors->why, "an unexpected output layout");
    return false;
  }
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = pixels + cinfo->output_scanline * rowBytes;
    libjpeg().jpeg_read_scanlines(cinfo, &row, 1);
  }
  libjpeg().jpeg_finish_decompress(cinfo);  // reads on to the end marker, so that a cut file is seen
  return true;
}

struct Decompressor {
  jpeg_decompress_struct cinfo{};
  Errors errors{};
  Decompressor() {
    cinfo.err = libjpeg().jpeg_std_error(&errors.manager);
    errors.manager.error_exit = onError;
    errors.manager.emit_message = onMessage;
    errors.progress.progress_monitor = onProgress;
  }
  ~Decompressor() { libjpeg().jpeg_destroy_decompress(&cinfo); }
};

}  // namespace

Picture decodeJpeg(const uint8_t* data, size_t size, int64_t maxPixels) {
  Decompressor d;
  Header header;
  if (!readHeader(&d.cinfo, &d.errors, data, size, &header)) broken("JPEG", d.errors.why);
  checkSize(header.width, header.height, maxPixels);
  if (header.components != 1 && header.components != 3)
    broken("JPEG", (std::to_string(header.components) + " colour components, only gray and colour are read").c_str());
  Picture picture = allocate(header.width, header.height, 3);
  if (!readPixels(&d.cinfo, &d.errors, picture.pixels.data())) broken("JPEG", d.errors.why);
  return picture;
}

}  // namespace engine::picture
