/*
 * Resolves the liblzma functions once and hands the same table to every caller.
 */
#include "archive/LzmaLibrary.h"

#include "platform/engine/SharedLibrary.h"

namespace {

// The handle is local, so the resolved pointers have to stay valid after it is gone. One failing
// lookup yields no table.
LzmaLibrary open() {
  const engine::SharedLibrary library("liblzma.so.5", "LZMA codec");
  LzmaLibrary lib{};
  library.take(lib.properties_decode, "lzma_properties_decode");
  library.take(lib.raw_decoder, "lzma_raw_decoder");
  library.take(lib.raw_encoder, "lzma_raw_encoder");
  library.take(lib.lzma_preset, "lzma_lzma_preset");
  library.take(lib.code, "lzma_code");
  library.take(lib.end, "lzma_end");
  return lib;
}

}  // namespace

const LzmaLibrary& LzmaLibrary::get() {
  static const LzmaLibrary lib = open();  // a throw leaves it unset, so the next call tries again
  return lib;
}
