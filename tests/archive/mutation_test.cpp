// Mutation fuzzing of the parsers that read outside bytes: LZMA containers, zip archives and the
// package reader. Each damaged input must give a clean error (or a result), never a crash, a huge
// allocation or a write outside the target directory; the suite runs under the sanitizers too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "LzmaTestData.h"
#include "archive/LZMA.h"
#include "archive/SevenZipHelper.h"
#include "platform/engine/HostError.h"
#include "platform/reader/PackageReader.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

// A small deterministic generator, so that a failing round can be replayed.
struct Mutator {
  uint32_t seed;
  uint32_t next() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  }
  // Flips a few bytes, sometimes cuts the tail, sometimes forges a 64-bit field at a random offset.
  void mutate(engine::ByteBuffer& bytes) {
    if (bytes.empty()) return;
    for (uint32_t flips = 1 + next() % 6; flips > 0; --flips) bytes[next() % bytes.size()] ^= uint8_t(1 + next() % 255);
    if (next() % 4 == 0) bytes.resize(next() % bytes.size());
    if (next() % 5 == 0 && bytes.size() >= 16) {
      size_t at = next() % (bytes.size() - 8);
      for (int i = 0; i < 8; ++i) bytes[at + i] = uint8_t(next());
    }
  }
};

engine::ByteBuffer zipOf(const TempDir& dir) {
  writeFile(dir / "src/a.lua", std::string(3000, 'a'));
  writeFile(dir / "src/b.lua", "return { b = 2 }");
  writeFile(dir / "cfg", "v1");
  EXPECT_EQ(run("cd " + shellQuote(dir.str()) + " && zip -qr in.zip src cfg"), 0);
  std::string bytes = readFile(dir / "in.zip");
  return engine::ByteBuffer(bytes.begin(), bytes.end());
}

std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (auto& e : fs::recursive_directory_iterator(dir)) names.push_back(e.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(Mutations, DamagedLzmaContainersFailCleanly) {
  const engine::ByteBuffer source = archive_test::luaText(20000);
  const engine::ByteBuffer container = *SevenZipHelper::Compress(source);
  Mutator m{7};
  int decoded = 0, refused = 0;
  for (int round = 0; round < 1500; ++round) {
    engine::ByteBuffer input = container;
    m.mutate(input);
    try {
      engine::Bytes out = SevenZipHelper::Decompress(input);
      ASSERT_NE(out, nullptr);
      ++decoded;
    } catch (const engine::HostError&) {
      ++refused;  // any other exception type fails the test
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_EQ(decoded + refused, 1500);
}

TEST(Mutations, DamagedZipArchivesNeverWriteOutsideTheTarget) {
  TempDir dir;
  const engine::ByteBuffer archive = zipOf(dir);
  fs::create_directories(dir / "out");
  const auto outside = listing(dir.path() / "src");
  Mutator m{11};
  archive_test::LogCapture quiet;  // SaveZip logs each failure; keep them out of the test output
  for (int round = 0; round < 400; ++round) {
    engine::ByteBuffer input = archive;
    m.mutate(input);
    fs::path target = dir / ("out/" + std::to_string(round));
    LZMA::SaveZip(target.string(), input, "");
    if (!fs::exists(target)) continue;
    for (auto& e : fs::recursive_directory_iterator(target))
      ASSERT_EQ(e.path().string().rfind(target.string(), 0), 0u) << e.path();
  }
  EXPECT_EQ(listing(dir.path() / "src"), outside);
}

TEST(Mutations, DamagedPackagesAnswerEveryReadSafely) {
  TempDir dir;
  const engine::ByteBuffer archive = zipOf(dir);
  const std::string package = (dir / "pkg.apk").string();
  Mutator m{13};
  std::vector<uint8_t> buffer(4096);
  for (int round = 0; round < 200; ++round) {
    engine::ByteBuffer input = archive;
    m.mutate(input);
    writeFile(package, std::string(input.begin(), input.end()));
    reader::SetupAssetManager(package.c_str());
    for (const char* entry : {"src/a.lua", "src/b.lua", "cfg", "missing"}) {
      int32_t length = reader::getAssetLength(entry);
      if (length < 0) continue;
      buffer.resize(size_t(length));
      int32_t got = reader::loadAsset(entry, buffer.data(), length);
      EXPECT_TRUE(got == length || got == -1) << entry << " gave " << got;
    }
  }
}
