// Fuzz target: Describe.collect over a type tree and object bytes laid out as DescribeInput.h says.
// The object is read twice, as two objects of one class would be: the second read sees the alignment
// marks the first one left on the tree.
#include <cstddef>
#include <cstdint>

#include "DescribeInput.h"
#include "ObjectFile.h"
#include "bundle/Describe.h"
#include "platform/engine/HostError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input::DescribeInput in = fuzz_input::parseDescribe(data, size);
  auto file = fuzz_input::objectFile(std::move(in.object), in.littleEndian);
  constexpr int32_t key = 114;
  file->ClassStructures[key] = ClassStruct{key, std::move(in.members)};
  APD object;
  object.Type1 = key;
  object.sourceFile = file.get();
  for (int pass = 0; pass < 2; ++pass) {
    try {
      DescriptionDictionary dic;
      Describe::collect(object, dic);
    } catch (const engine::HostError&) {
    }
  }
  return 0;
}
