/*
 * Opens the ASTC shared library on first use and keeps its six entry points in one table that all
 * callers share.
 */
#include "bundle/AstcLibrary.h"

#include "platform/engine/SharedLibrary.h"

namespace {

AstcLibrary open() {
  // The function pointers outlive this local handle, so they depend on the library staying loaded.
  const engine::SharedLibrary library("libastcenc.so.3d", "ASTC decoder");
  AstcLibrary lib{};
  library.take(lib.config_init, "astcenc_config_init");
  library.take(lib.context_alloc, "astcenc_context_alloc");
  library.take(lib.context_free, "astcenc_context_free");
  library.take(lib.decompress_image, "astcenc_decompress_image");
  library.take(lib.decompress_reset, "astcenc_decompress_reset");
  library.take(lib.get_error_string, "astcenc_get_error_string");
  return lib;
}

}  // namespace

const AstcLibrary& AstcLibrary::get() {
  static const AstcLibrary lib = open();
  return lib;
}
