// Writes the fuzz targets' seed corpus: one directory per target below the given directory
// (bf, af, describe, t2d, lz4, ym, frames, http, zipnames, picture, zipdir), filled from the tests' bundle writer and a few chat records.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "DescribeInput.h"
#include "TextureInput.h"
#include "bundle/writer/Container.h"
#include "bundle/writer/ContainerSamples.h"
#include "bundle/writer/Seeds.h"
#include "support/PictureSamples.h"

namespace {

namespace fs = std::filesystem;

// Files are numbered by position, so a later run overwrites seeds of the same number, but files
// beyond a now shorter list stay in the directory.
void writeAll(const fs::path& dir, const std::vector<engine::ByteBuffer>& seeds) {
  fs::create_directories(dir);
  for (size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream out(dir / ("seed-" + std::to_string(i)), std::ios::binary);
    out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
    // One check covers both steps: a file that did not open leaves the stream failed, and the
    // write then does nothing.
    if (!out) throw std::runtime_error("cannot write " + (dir / ("seed-" + std::to_string(i))).string());
  }
}

// The class's members in stream order, as the serialized file's reader lists them.
void flatten(const bundle_writer::TreeNode& node, int32_t level, std::vector<ClassMember>& out) {
  // Pre-order walk: a node goes out before its children, which follow one level deeper. The list
  // has no parent links, so order and level together are all that carries the tree's shape.
  ClassMember m;
  m.Level = level;
  m.Type = node.type;
  m.Name = node.name;
  m.Flag = node.flags;
  out.push_back(m);
  for (const auto& child : node.children) flatten(child, level + 1, out);
}

std::vector<engine::ByteBuffer> describeSeeds() {
  std::vector<engine::ByteBuffer> seeds;
  for (const bundle_writer::ObjectSeed& seed : bundle_writer::objectSeeds()) {
    fuzz_input::DescribeInput in;
    in.littleEndian = seed.littleEndian;
    // The root itself is left out and its children start at level 0. writeDescribe stores level +
    // 1, so they appear as 1 in the seed and parseDescribe turns them back into 0.
    for (const auto& child : seed.root.children) flatten(child, 0, in.members);
    in.object = seed.bytes;
    seeds.push_back(fuzz_input::writeDescribe(in));
  }
  return seeds;
}

std::vector<engine::ByteBuffer> textureSeeds() {
  std::vector<engine::ByteBuffer> seeds;
  for (size_t v = 0; v < fuzz_input::textureVersions.size(); ++v)
    for (int variant = 0; variant < 4; ++variant) {
      // The variant's two low bits are independent switches: 0 is big-endian without package, 1
      // little-endian without, 2 big-endian with, 3 little-endian with.
      bool little = variant & 1, package = variant & 2;
      // Generations are dealt out in turn and start over when there are more versions than
      // generations. The four variants of one version share a generation, and the index goes into
      // the seed so that it matches the object built from it.
      uint8_t generation = static_cast<uint8_t>(v % fuzz_input::textureGenerations.size());
      engine::ByteBuffer object = bundle_writer::textureObject(fuzz_input::textureVersions[v], little, package,
                                                               fuzz_input::textureGenerations[generation], v % 2 == 0);
      seeds.push_back(fuzz_input::writeTexture(static_cast<uint8_t>(v), little, package, generation, object));
    }
  return seeds;
}

// Output size in 4-byte units, then a block by liblz4, as the LZ4 target reads them.
std::vector<engine::ByteBuffer> lz4Seeds() {
  std::vector<engine::ByteBuffer> seeds;
  for (const engine::ByteBuffer& data : {bundle_writer::gameLikeData(4000, 1), bundle_writer::randomBytes(600, 2),
                                         engine::ByteBuffer(3000, 0), bundle_writer::gameLikeData(20000, 3)})
    for (bool hc : {false, true}) {
      // Rounded up, so that the stated output size is never below the data's: 3000 bytes give 750
      // units, 3001 would give 751. Two bytes hold at most 65535 units, which limits an input to
      // 262140 bytes.
      size_t units = (data.size() + 3) / 4;
      engine::ByteBuffer seed = {static_cast<uint8_t>(units), static_cast<uint8_t>(units >> 8)};
      engine::ByteBuffer block = bundle_writer::lz4Block(data, hc);
      seed.insert(seed.end(), block.begin(), block.end());
      seeds.push_back(seed);
    }
  return seeds;
}

// Chat records as the ym target reads them: a mode byte (0: Base64 text follows, 1: record bytes).
std::vector<engine::ByteBuffer> ymSeeds() {
  // The lengths are given because the records contain zero bytes, at which a plain C string would
  // end. The literals are split before a letter that would otherwise be read as a further hex
  // digit of the escape.
  const std::string records[] = {
      std::string("\x01\x01" "a\x00\x02\x00\x00", 7),
      std::string("\x07\x03" "acc\x06\xE5\x90\x8D\xE5\xAD\x97\x03\x02gd\x02tm", 19),
      std::string("\x05", 1),
  };
  std::vector<engine::ByteBuffer> seeds;
  for (const std::string& r : records) {
    engine::ByteBuffer seed = {1};
    seed.insert(seed.end(), r.begin(), r.end());
    seeds.push_back(seed);
  }
  // The last two texts are malformed on purpose of variety: one lacks its padding, the other has
  // the padding sign in the middle.
  for (const char* text : {"AQFhAAIAAA==", "BQ==", "AQ", "AB=C"}) {
    engine::ByteBuffer seed = {0};
    seed.insert(seed.end(), text, text + std::char_traits<char>::length(text));
    seeds.push_back(seed);
  }
  return seeds;
}

}  // namespace

engine::ByteBuffer bytesOf(const std::string& text) { return engine::ByteBuffer(text.begin(), text.end()); }

// Streams of frames as the server link receives them: (chunk size, consumer pace, chunk) triples.
std::vector<engine::ByteBuffer> frameSeeds() {
  std::string frames;
  for (int i = 0; i < 40; ++i) {
    // Lengths climb by 13 and wrap at 200: frame 0 is empty, frame 15 has 195 bytes, frame 16 has
    // 8. All stay below 256, so the length's high byte is zero throughout.
    const std::string body(size_t(i * 13 % 200), char('a' + i % 26));
    frames += char(body.size() & 0xFF), frames += char(body.size() >> 8), frames += char(i), frames += body;
  }
  std::vector<engine::ByteBuffer> seeds;
  // A chunk byte c stands for 1 + 61c stream bytes: 62, 428 and 3661. The stream is 3660 bytes
  // long (3540 of bodies and 40 headers of 3), so the last value delivers it in one piece, while
  // the smaller ones cut through headers and bodies.
  for (unsigned chunk : {1u, 7u, 60u}) {
    std::string input;
    for (size_t at = 0; at < frames.size(); at += 1 + chunk * 61) {
      input += char(chunk), input += char(at % 5);
      // substr stops at the end of the stream, so the last piece may be shorter than its chunk
      // byte says.
      input += frames.substr(at, 1 + chunk * 61);
    }
    seeds.push_back(bytesOf(input));
  }
  return seeds;
}

// Probe answer length (2 bytes), the probe's answer, the download's answer.
std::vector<engine::ByteBuffer> httpSeeds() {
  auto seed = [](const std::string& probe, const std::string& get) {
    std::string s;
    // Low byte first. The length marks where the probe's answer ends and the download's begins;
    // ok10 is 39 bytes, so its seeds start with 39, 0.
    s += char(probe.size() & 0xFF), s += char(probe.size() >> 8);
    return bytesOf(s + probe + get);
  };
  const std::string ok10 = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n";
  return {
      seed(ok10, ok10 + "0123456789"),
      seed(ok10, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n0123456789abcdef"),
      seed(ok10, "HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-9/10\r\nContent-Length: 10\r\n\r\n0123456789"),
      seed(ok10, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n01234\r\n5\r\n56789\r\n0\r\n\r\n"),
      seed(ok10, "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 4\r\n\r\n\x1f\x8b\x08\x00"),
      seed("HTTP/1.1 200 OK\r\n\r\n", "HTTP/1.1 302 Found\r\nLocation: /file\r\nContent-Length: 0\r\n\r\n"),
      seed("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", ""),
  };
}

std::vector<engine::ByteBuffer> zipNameSeeds() {
  return {bytesOf("main.lua\nsrc/Lua/a.lua\nsrc/\ncfg"), bytesOf("../up.lua\n/abs/x\nsrc\\Lua\\b.lua\n./c/../d"),
          bytesOf("a/b/../../../e\nf/./g\n\xe4\xb8\xad.lua\n//h")};
}

// Pictures of every layout, small, whole and cut; the hostile JPEGs; a huge flat PNG over the limit.
std::vector<engine::ByteBuffer> pictureSeeds() {
  using namespace testing_support;
  std::vector<engine::ByteBuffer> seeds;
  for (const auto& kind : pngKinds) seeds.push_back(makePng(kind.layout, 9, 5));
  for (auto layout : {JpegLayout::Baseline, JpegLayout::Progressive, JpegLayout::Gray, JpegLayout::ManyScans})
    seeds.push_back(makeJpeg(layout, 24, 17));
  // The count is taken before the loop, since the loop appends to the same vector and would
  // otherwise cut its own cuts without end. Each copy keeps the first two thirds: 900 bytes become
  // 600. Pictures added below are not cut.
  for (size_t i = 0, whole = seeds.size(); i < whole; ++i)
    seeds.emplace_back(seeds[i].begin(), seeds[i].begin() + static_cast<long>(seeds[i].size() * 2 / 3));
  for (const auto& hostile : hostileJpegs()) seeds.push_back(hostile.bytes);
  seeds.push_back(makeFlatPng(2048, 2048));
  return seeds;
}

// Zip files of stored entries, as the package reader meets them: one with two entries, one with a
// comment and a directory entry, and an empty archive.
engine::ByteBuffer storedZip(const std::vector<std::pair<std::string, std::string>>& entries, const std::string& comment) {
  // Local headers and data go straight into out, while the directory grows beside it and is
  // appended once the last entry is in.
  engine::ByteBuffer out, central;
  auto put = [](engine::ByteBuffer& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
  };
  for (const auto& [name, data] : entries) {
    // Taken before the local header is written, because the directory must point at that header.
    // For "assets/cfg" with "1.0" the header, name and data take 30 + 10 + 3 bytes, so the next
    // entry's offset is 43.
    const uint32_t offset = uint32_t(out.size());
    uint32_t crc = 0xFFFFFFFF;  // CRC-32, bit by bit: a seed need not be fast
    for (unsigned char c : data) {
      crc ^= c;
      for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    crc = ~crc;
    // Method 0 means stored, which is why the compressed and uncompressed sizes below are the same
    // number.
    put(out, 0x04034b50, 4), put(out, 20, 2), put(out, 0, 2), put(out, 0, 2), put(out, 0, 4), put(out, crc, 4);
    put(out, uint32_t(data.size()), 4), put(out, uint32_t(data.size()), 4), put(out, uint32_t(name.size()), 2), put(out, 0, 2);
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), data.begin(), data.end());
    put(central, 0x02014b50, 4), put(central, 20, 2), put(central, 20, 2), put(central, 0, 2), put(central, 0, 2);
    put(central, 0, 4), put(central, crc, 4), put(central, uint32_t(data.size()), 4), put(central, uint32_t(data.size()), 4);
    put(central, uint32_t(name.size()), 2), put(central, 0, 2), put(central, 0, 2), put(central, 0, 2), put(central, 0, 2);
    put(central, 0, 4), put(central, offset, 4);
    central.insert(central.end(), name.begin(), name.end());
  }
  // Where the directory starts; it must be read before the directory is appended, as the end
  // record stores it.
  const uint32_t at = uint32_t(out.size());
  out.insert(out.end(), central.begin(), central.end());
  put(out, 0x06054b50, 4), put(out, 0, 2), put(out, 0, 2), put(out, uint32_t(entries.size()), 2);
  put(out, uint32_t(entries.size()), 2), put(out, uint32_t(central.size()), 4), put(out, at, 4);
  put(out, uint32_t(comment.size()), 2);
  out.insert(out.end(), comment.begin(), comment.end());
  return out;
}

std::vector<engine::ByteBuffer> zipSeeds() {
  // The comment moves the end record away from the file's last 22 bytes, so a reader has to search
  // backwards for it. The empty archive is that record alone, with zero counts.
  return {storedZip({{"assets/cfg", "1.0"}, {"assets/src/Lua/Main.lua", "function Main() end"}}, ""),
          storedZip({{"assets/", ""}, {"assets/bg.png", std::string(64, 'p')}}, "a comment"), storedZip({}, "")};
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 2;
  }
  fs::path root = argv[1];
  // A failed write throws out of main and ends the run, leaving the directories written before it
  // in place.
  writeAll(root / "bf", bundle_writer::bundleSeeds());
  writeAll(root / "af", bundle_writer::serializedSeeds());
  writeAll(root / "describe", describeSeeds());
  writeAll(root / "t2d", textureSeeds());
  writeAll(root / "lz4", lz4Seeds());
  writeAll(root / "ym", ymSeeds());
  writeAll(root / "frames", frameSeeds());
  writeAll(root / "http", httpSeeds());
  writeAll(root / "zipnames", zipNameSeeds());
  writeAll(root / "picture", pictureSeeds());
  writeAll(root / "zipdir", zipSeeds());
  return 0;
}
