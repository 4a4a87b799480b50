// The native side of the script decode benchmark (bench/script/misc.lua): writes its bundle, and
// times the reference of Misc:read, the direct decode of the same file on one thread (reading the
// file, the bundle, every described object, the texture, and freeing it all), with no worker, no
// frames and no script values.
//   misc_direct write FILE OBJECTS   writes a bundle of OBJECTS described objects and a texture
//   misc_direct decode FILE REPS     prints the median seconds of REPS decodes, after one warm-up
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "MiscSample.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: misc_direct write FILE OBJECTS | misc_direct decode FILE REPS\n");
  return 2;
}

double decodeSeconds(const std::string& file) {
  auto t0 = std::chrono::steady_clock::now();
  {
    bench::DirectResult result = bench::decodeDirect(BF(file));
    if (result.list.empty() || !result.image) throw std::runtime_error(file + ": no objects or no texture");
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  const std::string command = argv[1], file = argv[2];
  const int count = std::atoi(argv[3]);
  if (count <= 0) return usage();
  try {
    if (command == "write") {
      engine::ByteBuffer bytes = bench::miscSample(count);
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
      out.close();
      if (!out) throw std::runtime_error("cannot write " + file);
      return 0;
    }
    if (command != "decode") return usage();
    decodeSeconds(file);
    std::vector<double> times;
    for (int i = 0; i < count; ++i) times.push_back(decodeSeconds(file));
    std::nth_element(times.begin(), times.begin() + count / 2, times.end());
    std::printf("%.9f\n", times[count / 2]);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "misc_direct: %s\n", e.what());
    return 1;
  }
}
