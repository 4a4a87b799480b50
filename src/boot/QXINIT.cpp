#include "boot/QXINIT.h"

#include "archive/SevenZipHelper.h"
#include "boot/FileUtils.h"
#include "bundle/Misc.h"
#include "platform/engine/HostError.h"

namespace {
engine::MemoryStream& streamOf(const std::shared_ptr<engine::MemoryStream>& stream) {
  if (!stream) throw engine::HostError("QXINIT: no stream to decompress");
  return *stream;
}
}  // namespace

void QXINIT::init() { initWith(&QXINIT::dec, &QXINIT::dech); }

void QXINIT::initWith(Misc::DEC decMethod, Misc::DECH dechMethod) {
  Misc::init(
      [](const std::string& path, const engine::Bytes& bytes) {
        FileUtils::create(path, bytes);
      },
      [](std::shared_ptr<engine::MemoryStream> in) { return SevenZipHelper::StreamDecompress(streamOf(in)); },
      [](std::shared_ptr<engine::MemoryStream> in, int64_t outSize) {
        return SevenZipHelper::StreamDecompress(streamOf(in), outSize);
      },
      std::move(decMethod), std::move(dechMethod));
}

// Leaves output untouched.
void QXINIT::dec(const engine::Bytes&, int32_t, int32_t, const engine::Bytes&, int32_t, int32_t) {}

void QXINIT::dech(const engine::Bytes&, int32_t, int32_t, const engine::Bytes&, int32_t, int32_t) {}
