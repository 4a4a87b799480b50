// libastcenc, opened with the first ASTC texture a game decodes instead of at start-up. The
// functions the decoders call, resolved once.
#pragma once
#include <astcenc.h>

struct AstcLibrary {
  decltype(&::astcenc_config_init) config_init;
  decltype(&::astcenc_context_alloc) context_alloc;
  decltype(&::astcenc_context_free) context_free;
  decltype(&::astcenc_decompress_image) decompress_image;
  decltype(&::astcenc_decompress_reset) decompress_reset;
  decltype(&::astcenc_get_error_string) get_error_string;

  // Opens the library the first time (from any thread); throws engine::HostError when it cannot
  // (a later call tries again).
  static const AstcLibrary& get();
};
