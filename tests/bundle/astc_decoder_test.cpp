// The ASTC decoders on blocks made by the ASTC library's own encoder: the pixels come back within
// the codec's error, through the decode job runner too, and bad sizes never touch memory they do not
// own.
#include "bundle/AstcDecoders.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "AstcSamples.h"
#include "MiscSamples.h"
#include "platform/engine/HostError.h"

using namespace misc_samples;
using namespace astc_samples;

namespace {

// Largest difference of any channel over the first w × h pixels.
int worstError(const engine::ByteBuffer& expected, const engine::ByteBuffer& actual) {
  int worst = 0;
  for (size_t i = 0; i < expected.size(); ++i) worst = std::max(worst, std::abs(int(expected[i]) - int(actual[i])));
  return worst;
}

TEST(AstcDecoders, EncodedPicturesDecodeBackWithBothProfiles) {
  struct Case {
    int w, h, edge;
  };
  for (Case c : {Case{16, 16, 4}, Case{30, 18, 6}, Case{40, 24, 8}, Case{13, 7, 12}}) {
    engine::ByteBuffer original = picture(c.w, c.h);
    engine::Bytes blocks = encode(original, c.w, c.h, c.edge);
    for (auto decoder : {&AstcDecoders::dec, &AstcDecoders::dech}) {
      auto out = engine::makeBytes(original.size());
      decoder(blocks, c.w, c.h, out, c.edge, c.edge);
      EXPECT_LE(worstError(original, *out), 24) << c.w << "x" << c.h << " edge " << c.edge;
    }
  }
}

TEST(AstcDecoders, BadSizesFailWithoutTouchingTheBuffers) {
  engine::ByteBuffer original = picture(8, 8);
  engine::Bytes blocks = encode(original, 8, 8, 4);
  struct Case {
    const char* what;
    engine::Bytes data;
    size_t outputSize;
    int32_t w, h, edge;
  };
  auto shortData = std::make_shared<engine::FixedBuffer>(blocks->begin(), blocks->end() - 1);
  const Case cases[] = {
      {"output one byte short", blocks, 8 * 8 * 4 - 1, 8, 8, 4},
      {"blocks one byte short", shortData, 8 * 8 * 4, 8, 8, 4},
      {"larger than the blocks", blocks, 16 * 16 * 4, 16, 16, 4},
      {"no such block size", blocks, 8 * 8 * 4, 8, 8, 7},
      {"zero block size", blocks, 8 * 8 * 4, 8, 8, 0},
  };
  for (const Case& c : cases) {
    auto out = std::make_shared<engine::FixedBuffer>(c.outputSize, 0xAB);
    EXPECT_THROW(AstcDecoders::dec(c.data, c.w, c.h, out, c.edge, c.edge), engine::HostError) << c.what;
    EXPECT_EQ(*out, engine::ByteBuffer(c.outputSize, 0xAB)) << c.what;
  }
  // Nothing to decode: no data, or an empty picture.
  auto out = std::make_shared<engine::FixedBuffer>(4, 0xAB);
  AstcDecoders::dec(nullptr, 8, 8, out, 4, 4);
  AstcDecoders::dec(blocks, 0, 8, out, 4, 4);
  EXPECT_EQ(*out, engine::ByteBuffer(4, 0xAB));
}

TEST(AstcDecoders, DecodeJobHandsBackTheDecodedPixels) {
  Misc::init({}, {}, {}, &AstcDecoders::dec, &AstcDecoders::dech);
  engine::ByteBuffer original = picture(24, 16);
  engine::Bytes blocks = encode(original, 24, 16, 8);
  Decoded d = decodeBytes(bundleOf({{texture("astc", 24, 16, 57, *blocks)}}), AstcDecoders::BYTES_PER_PIXEL);
  ASSERT_EQ(d.error, std::nullopt) << *d.error;
  ASSERT_TRUE(d.info.flag);
  engine::ByteBuffer pixels(d.info.bytes->begin(), d.info.bytes->begin() + original.size());
  EXPECT_LE(worstError(original, pixels), 24);
}

}  // namespace
