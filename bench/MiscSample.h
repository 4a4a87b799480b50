// The decode benchmarks' bundle and their reference: a bundle of `objects` described objects (kind
// 213, with type trees: a name, a number, four numbers and a float) and one raw texture, laid out by
// the tests' writer; and the direct decode of it, the decode job's work called on this thread with no
// worker and no script layer: every inner file, every described object through Describe, the texture
// through T2D.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "bundle/AF.h"
#include "bundle/BF.h"
#include "bundle/Describe.h"
#include "bundle/T2D.h"
#include "bundle/writer/SampleAssets.h"

namespace bench {

inline engine::ByteBuffer miscSample(int objects) {
  using namespace bundle_writer;
  SerializedFile file;
  file.classes = {holderClass(213), textureClass()};
  for (int i = 0; i < objects; ++i) {
    SerializedObject object;
    object.pathId = i + 1;
    object.data = holderBytes(true, "object_" + std::to_string(i), i, {i, i + 1, i + 2, i + 3}, 0.5f * i);
    file.objects.push_back(std::move(object));
  }
  SerializedObject image;
  image.pathId = objects + 1;
  image.classIndex = 1;
  image.data = rawTextureBytes("tex", 16, 16, 4, engine::ByteBuffer(16 * 16 * 4, 7));
  file.objects.push_back(std::move(image));
  return sampleBundle({file});
}

struct DirectResult {
  std::vector<DescriptionDictionary> list;
  engine::Bytes image;
};

inline DirectResult decodeDirect(BF bundle) {
  DirectResult out;
  std::deque<AF> files;
  for (const BF::MemoryAssetsFile& inner : bundle.MemoryAssetsFileList) {
    AF& af = files.emplace_back(inner.fileName, EndianBinaryReader(inner.memStream));
    if (!af.valid) continue;
    for (APD& entry : af.preloadTable) {
      if (entry.Type2 == 213) Describe::collect(entry, out.list.emplace_back());
      if (entry.Type2 == 28) out.image = T2D(entry, true).d;
    }
  }
  return out;
}

}  // namespace bench
