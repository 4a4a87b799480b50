// Writes the sample bundle of examples/tour: one file with a described object named "tour" and a
// 16x16 RGBA picture (a yellow frame around a blue square crossed by a red diagonal), laid out by
// the tests' bundle writer with real LZ4 blocks.
#include <cstdio>
#include <fstream>

#include "bundle/writer/SampleAssets.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tour_bundle FILE\n");
    return 2;
  }
  constexpr int kSize = 16;
  engine::ByteBuffer pixels(kSize * kSize * 4);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      uint8_t* p = &pixels[(y * kSize + x) * 4];
      bool frame = x == 0 || y == 0 || x == kSize - 1 || y == kSize - 1;
      if (frame) p[0] = 250, p[1] = 210, p[2] = 40;
      else if (x == y) p[0] = 220, p[1] = 40, p[2] = 40;
      else p[0] = 40, p[1] = 90, p[2] = 200;
      p[3] = 255;
    }
  engine::ByteBuffer bundle = bundle_writer::sampleBundle({bundle_writer::decodeSampleFile("tour", kSize, kSize, pixels)});
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bundle.data()), static_cast<std::streamsize>(bundle.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "tour_bundle: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
