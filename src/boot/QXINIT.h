// QXINIT: the scene component whose class-wide init wires the decode job runner's defaults: the file
// writer, the two LZMA stream decompressors and two block decoders that do nothing (a build without
// an ASTC decoder hands the output buffer back as it was).
#pragma once
#include <cstdint>

#include "bundle/Misc.h"
#include "platform/engine/Bytes.h"
#include "platform/engine/Component.h"

class QXINIT : public engine::Component {
 public:
  static void init();
  // The same defaults with other block decoders.
  static void initWith(Misc::DEC decMethod, Misc::DECH dechMethod);
  // The do-nothing block decoders, of the DEC and DECH signature.
  static void dec(const engine::Bytes& data, int32_t width, int32_t height, const engine::Bytes& output,
                  int32_t blockWidth, int32_t blockHeight);
  static void dech(const engine::Bytes& data, int32_t width, int32_t height, const engine::Bytes& output,
                   int32_t blockWidth, int32_t blockHeight);
};
