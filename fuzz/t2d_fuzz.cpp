// Fuzz target: a texture record in both forms (image bytes read, and the entry annotated instead),
// over a version, platform and object laid out as TextureInput.h says.
#include <cstddef>
#include <cstdint>

#include "ObjectFile.h"
#include "TextureInput.h"
#include "bundle/T2D.h"
#include "platform/engine/HostError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input::TextureInput in = fuzz_input::parseTexture(data, size);
  auto file = fuzz_input::objectFile(std::move(in.object), in.littleEndian);
  file->version = in.version;
  file->fileGen = in.generation;
  file->platform = in.packagePlatform ? -2 : 13;
  for (bool readSwitch : {true, false}) {
    APD object;
    object.Type2 = 28;
    object.sourceFile = file.get();
    try {
      T2D texture(object, readSwitch);
    } catch (const engine::HostError&) {
    }
  }
  return 0;
}
