// liblzma, opened with the first LZMA stream instead of at start-up: only script archives and the
// LZMA tools use it, and a run that has none should not load it. The functions the container
// calls, resolved once.
#pragma once
#include <lzma.h>

struct LzmaLibrary {
  decltype(&::lzma_properties_decode) properties_decode;
  decltype(&::lzma_raw_decoder) raw_decoder;
  decltype(&::lzma_raw_encoder) raw_encoder;
  decltype(&::lzma_lzma_preset) lzma_preset;
  decltype(&::lzma_code) code;
  decltype(&::lzma_end) end;

  // Opens the library the first time; throws engine::HostError naming the library when it cannot be
  // opened (a later call tries again).
  static const LzmaLibrary& get();
};
