/*
 * Exercises a streaming LZ4 decoder, mostly by compressing sample data and comparing what comes
 * back, and by hand-built blocks where the exact sequence matters. Each test wraps a block in a
 * memory stream and reads it through the decoder, whole or in pieces. The round-trip and overlap
 * tests share one decode helper, while tests of limits, reset, errors and damage drive the decoder
 * directly. Random sizes and damage come from fixed seeds, so a failing case repeats on the next
 * run.
 */
#include <gtest/gtest.h>

#include <random>

#include "bundle/Lz4DecoderStream.h"
#include "bundle/writer/Container.h"
#include "bundle/writer/ContainerSamples.h"
#include "platform/engine/HostError.h"

namespace {

using bundle_writer::gameLikeData;
using bundle_writer::lz4Block;
using bundle_writer::randomBytes;

std::shared_ptr<engine::MemoryStream> streamOf(const engine::ByteBuffer& bytes) {
  return std::make_shared<engine::MemoryStream>(bytes);
}

// Decodes `size` bytes in reads of 1..maxRead bytes (0: one read).
engine::ByteBuffer decode(const engine::ByteBuffer& block, size_t size, size_t maxRead, uint32_t seed = 1) {
  Lz4DecoderStream decoder(streamOf(block));
  engine::ByteBuffer out(size);
  // Taken apart from the loop below, which could not form a random size with a modulus of zero.
  if (maxRead == 0) {
    EXPECT_EQ(decoder.Read(&out, 0, static_cast<int32_t>(size)), static_cast<int32_t>(size));
    return out;
  }
  std::mt19937 rng(seed);
  size_t at = 0;
  while (at < size) {
    // Each request is at least 1 byte and is clipped to what is left, so with 10 bytes left and a
    // draw of 300 it asks for 10.
    int32_t want = static_cast<int32_t>(std::min<size_t>(1 + rng() % maxRead, size - at));
    int32_t got = decoder.Read(&out, static_cast<int32_t>(at), want);
    EXPECT_EQ(got, want) << "at " << at;
    // A decoder that stops delivering would otherwise keep this loop running forever, because the
    // expectation above records the failure without leaving the function.
    if (got <= 0) break;
    at += static_cast<size_t>(got);
  }
  return out;
}

TEST(Lz4Decoder, DecodesWhatLiblz4CompressedInAnyReadSizes) {
  struct Case {
    const char* what;
    engine::ByteBuffer data;
    bool hc;
  } cases[] = {
      {"empty", {}, false},
      {"one byte", {42}, false},
      {"short text", engine::ByteBuffer(20, 'x'), false},
      {"random", randomBytes(70000, 3), false},
      {"game data", gameLikeData(300000, 4), false},
      {"game data, high compression", gameLikeData(300000, 5), true},
      {"long runs", engine::ByteBuffer(200000, 0), false},
  };
  for (const Case& c : cases) {
    engine::ByteBuffer block = lz4Block(c.data, c.hc);
    // Zero asks for everything at once. Reads of at most 7 bytes end inside longer literal runs
    // and matches, so the decoder has to resume a sequence where the previous call left it.
    for (size_t maxRead : {size_t{0}, size_t{7}, size_t{300}, size_t{100000}}) {
      EXPECT_EQ(decode(block, c.data.size(), maxRead), c.data) << c.what << ", reads up to " << maxRead;
    }
  }
}

TEST(Lz4Decoder, SixtyFourMebibytesInOneReadAndInRandomReads) {
  engine::ByteBuffer data = gameLikeData(64u << 20, 9);
  engine::ByteBuffer block = lz4Block(data);
  EXPECT_TRUE(decode(block, data.size(), 0) == data);
  // Pieces run from 1 byte to 3 MiB, so the pieces' ends fall at unrelated points of the output.
  EXPECT_TRUE(decode(block, data.size(), 3u << 20, 2) == data);
}

TEST(Lz4Decoder, TakesNoMoreInputThanAllowedAndLeavesTheRestZero) {
  engine::ByteBuffer data = gameLikeData(50000, 6);
  engine::ByteBuffer block = lz4Block(data);
  engine::ByteBuffer padded = block;
  padded.insert(padded.end(), 500, 0xEE);  // what follows the block

  auto input = streamOf(padded);
  // The limit is the exact block size, so the 0xEE padding must never be taken as another
  // sequence.
  Lz4DecoderStream exact(input, static_cast<int64_t>(block.size()));
  engine::ByteBuffer out(data.size() + 10, 0);
  // Ten bytes more than the block holds are requested; the read has to come back short with the
  // true size.
  EXPECT_EQ(exact.Read(&out, 0, static_cast<int32_t>(out.size())), static_cast<int32_t>(data.size()));
  // The shared input must stand right behind the block, which is what a caller needs to go on
  // reading whatever comes next in the same stream.
  EXPECT_EQ(input->position(), static_cast<int64_t>(block.size()));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));

  // Half of the block still yields a correct prefix: some output, but less than the whole.
  Lz4DecoderStream shortInput(streamOf(block), static_cast<int64_t>(block.size() / 2));
  engine::ByteBuffer part(data.size(), 0);
  int32_t got = shortInput.Read(&part, 0, static_cast<int32_t>(part.size()));
  EXPECT_GT(got, 0);
  EXPECT_LT(got, static_cast<int32_t>(data.size()));
  EXPECT_TRUE(std::equal(part.begin(), part.begin() + got, data.begin()));
  // The buffer began as zeros, so this fails if Read writes anything beyond the count it returns.
  EXPECT_TRUE(std::all_of(part.begin() + got, part.end(), [](uint8_t b) { return b == 0; }));
}

TEST(Lz4Decoder, MatchesBeforeTheOutputStartCopyTheZeroWindow) {
  // Literal 'A', then a match of 4 at distance 3: two bytes before the start, then itself.
  // Then a match at distance 0, which leaves the bytes as they are.
  engine::ByteBuffer block = {0x10, 'A', 0x03, 0x00, 0x00, 0x00, 0x00, 0x10, 'B'};
  Lz4DecoderStream decoder(streamOf(block));
  // The 0x77 fill makes untouched bytes visible: four remain where the distance 0 match passes
  // over them, and one remains after the 10 decoded bytes.
  engine::ByteBuffer out(11, 0x77);
  EXPECT_EQ(decoder.Read(&out, 0, 11), 10);
  EXPECT_EQ(out, (engine::ByteBuffer{'A', 0, 0, 'A', 0, 0x77, 0x77, 0x77, 0x77, 'B', 0x77}));

  // Across calls the window holds earlier output: a second read reaches back into the first.
  engine::ByteBuffer first = {0x32, 'x', 'y', 'z', 0x02, 0x00};  // "xyz" then "yzyzyz" (distance 2, length 6)
  Lz4DecoderStream split(streamOf(first));
  // The first read ends exactly between the literals and the match, so the match finds its source
  // only in the window, not in the second buffer.
  engine::ByteBuffer a(3), b(6);
  EXPECT_EQ(split.Read(&a, 0, 3), 3);
  EXPECT_EQ(split.Read(&b, 0, 6), 6);
  EXPECT_EQ(b, (engine::ByteBuffer{'y', 'z', 'y', 'z', 'y', 'z'}));
}

// Overlapping matches at every short distance and length, each followed by enough literals for the
// fast paths; the expected bytes come from copying one byte at a time.
TEST(Lz4Decoder, OverlappingMatchesOfEveryShortDistance) {
  const engine::ByteBuffer lead = {'a', 'b', 'c', 'd', 'e', 'f', 'g'};
  const engine::ByteBuffer tail(24, 'z');
  for (size_t d = 1; d <= lead.size(); ++d)
    for (size_t len = 4; len <= 40; ++len) {
      engine::ByteBuffer block;
      block.reserve(64);
      // The high half of the token is the literal count and the low half is the match length minus
      // 4, capped at 15. For length 20 the token is 0x7F, and the extension byte below adds the
      // remaining 1.
      block.push_back(static_cast<uint8_t>(lead.size() << 4 | std::min<size_t>(len - 4, 15)));
      block.insert(block.end(), lead.begin(), lead.end());
      block.push_back(static_cast<uint8_t>(d));
      block.push_back(0);
      // A low half of 15 always announces an extension byte, so length 19 needs one too, with the
      // value 0.
      if (len - 4 >= 15) block.push_back(static_cast<uint8_t>(len - 4 - 15));
      // The closing sequence has literals only: 15 from the token plus 9 from the next byte give
      // the 24 of the tail.
      block.push_back(0xF0);
      block.push_back(static_cast<uint8_t>(tail.size() - 15));
      block.insert(block.end(), tail.begin(), tail.end());

      engine::ByteBuffer expected = lead;
      // The source index moves with the growing buffer, so a match longer than its distance
      // repeats its own output: distance 3 and length 5 after "abcdefg" append "efgef".
      for (size_t i = 0; i < len; ++i) expected.push_back(expected[expected.size() - d]);
      expected.insert(expected.end(), tail.begin(), tail.end());
      for (size_t maxRead : {size_t{0}, size_t{5}})
        EXPECT_EQ(decode(block, expected.size(), maxRead), expected) << "distance " << d << ", length " << len;
    }
}

// After Reset a match reaching before the new output reads the window as the earlier output left it;
// positions that output never reached read as zero.
TEST(Lz4Decoder, ResetKeepsTheWindowAndUnwrittenBytesReadAsZero) {
  const engine::ByteBuffer reachBack = {0x00, 0x03, 0x00, 0x10, 'E'};  // a match of 4 at distance 3, then 'E'
  for (size_t earlier : {size_t{10}, size_t{65534}, size_t{65536}, size_t{70000}}) {
    engine::ByteBuffer first = randomBytes(earlier, 12);
    Lz4DecoderStream decoder(streamOf(lz4Block(first)));
    engine::ByteBuffer out(earlier);
    ASSERT_EQ(decoder.Read(&out, 0, static_cast<int32_t>(earlier)), static_cast<int32_t>(earlier));

    engine::ByteBuffer ring(Lz4DecoderStream::WINDOW_SIZE, 0);
    // This models the window as a ring in which later output overwrites earlier output. With a
    // window of 65536 bytes, 65534 earlier bytes leave the last two slots zero, and 70000 wrap
    // round to replace the first 4464.
    for (size_t p = 0; p < earlier; ++p) ring[p % ring.size()] = first[p];
    const size_t end = ring.size();
    // New output starts at ring position 0, so distance 3 begins three slots before the ring's
    // end. The fourth byte of the match is a copy of its own first byte.
    engine::ByteBuffer expected = {ring[end - 3], ring[end - 2], ring[end - 1], ring[end - 3], 'E'};
    decoder.Reset(streamOf(reachBack));
    engine::ByteBuffer again(5);
    EXPECT_EQ(decoder.Read(&again, 0, 5), 5);
    EXPECT_EQ(again, expected) << "after " << earlier << " bytes";
  }
}

// ReadOnce copies in whole pieces past a sequence's end and zeroes what the input leaves untouched:
// it must give what one Read into a zero-filled buffer gives, for sound and for damaged blocks.
TEST(Lz4Decoder, ReadOnceGivesWhatOneReadIntoZerosGives) {
  std::vector<std::pair<engine::ByteBuffer, size_t>> blocks;  // block, output size
  // Three inputs at two compression settings put six sound blocks first, so a failure reported for
  // block 6 or higher belongs to a damaged one.
  for (const engine::ByteBuffer& data : {gameLikeData(200000, 13), randomBytes(5000, 14), engine::ByteBuffer(70000, 0)})
    for (bool hc : {false, true}) blocks.emplace_back(lz4Block(data, hc), data.size());
  std::mt19937 rng(15);
  engine::ByteBuffer sound = lz4Block(gameLikeData(30000, 16));
  for (int round = 0; round < 300; ++round) {
    engine::ByteBuffer bad = sound;
    for (int k = 0; k < 1 + round % 6; ++k) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
    // Every fourth round also cuts the block to a random shorter length, possibly to nothing.
    if (round % 4 == 0) bad.resize(rng() % bad.size());
    blocks.emplace_back(bad, 30000 + round % 3 * 7000);  // some ask for more than the block holds
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    const auto& [block, size] = blocks[i];
    engine::ByteBuffer zeros(size, 0);
    int32_t expected = Lz4DecoderStream(streamOf(block)).Read(&zeros, 0, static_cast<int32_t>(size));
    // ReadOnce gets a buffer full of 0xCD, so any byte it neither decodes nor clears shows up in
    // the comparison with the zero-filled one.
    engine::ByteBuffer dirty(size, 0xCD);
    EXPECT_EQ(Lz4DecoderStream::ReadOnce(streamOf(block), INT64_MAX, dirty.data(), static_cast<int32_t>(size)), expected)
        << "block " << i;
    EXPECT_TRUE(dirty == zeros) << "block " << i;
  }
}

TEST(Lz4Decoder, ArgumentAndStateErrors) {
  Lz4DecoderStream decoder(streamOf(lz4Block(engine::ByteBuffer(10, 1))));
  engine::ByteBuffer out(4);
  // Returns the text of a HostError, or "no error" when the call succeeds; an exception of another
  // type passes through and fails the test.
  auto message = [&](auto&& f) -> std::string {
    try {
      f();
    } catch (const engine::HostError& e) {
      return e.what();
    }
    return "no error";
  };
  EXPECT_NE(message([&] { decoder.Read(nullptr, 0, 1); }).find("buffer"), std::string::npos);
  // The buffer has 4 bytes: offset 2 with count 3 would end at 5, and offset 5 is refused even for
  // a count of 0.
  for (std::pair<int32_t, int32_t> range : {std::pair{-1, 1}, {0, -1}, {2, 3}, {5, 0}})
    EXPECT_NE(message([&] { decoder.Read(&out, range.first, range.second); }).find("out of range"), std::string::npos)
        << range.first << "," << range.second;
  // An offset equal to the buffer's size is still valid when nothing is requested.
  EXPECT_EQ(decoder.Read(&out, 4, 0), 0);
  EXPECT_EQ(message([&] { decoder.Length(); }), "Lz4DecoderStream: Length is not supported");
  EXPECT_NE(message([&] { decoder.Seek(0, 0); }), "no error");
  EXPECT_NE(message([&] { decoder.Write(out.data(), 0, 1); }), "no error");
  EXPECT_NE(message([&] { decoder.Position(3); }), "no error");
  decoder.Flush();
  decoder.Close();
  EXPECT_NE(message([&] { decoder.Read(&out, 0, 4); }).find("invalid operation"), std::string::npos);

  // Reset gives a closed decoder a new input.
  engine::ByteBuffer data = gameLikeData(5000, 8);
  decoder.Reset(streamOf(lz4Block(data)));
  engine::ByteBuffer again(data.size());
  EXPECT_EQ(decoder.Read(&again, 0, static_cast<int32_t>(again.size())), static_cast<int32_t>(data.size()));
  EXPECT_EQ(again, data);
}

TEST(Lz4Decoder, DamagedInputNeverLeavesItsBuffers) {
  engine::ByteBuffer data = gameLikeData(20000, 10);
  engine::ByteBuffer block = lz4Block(data);
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    engine::ByteBuffer bad = block;
    for (int k = 0; k < 1 + round % 8; ++k) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
    if (round % 3 == 0) bad.resize(rng() % bad.size());
    Lz4DecoderStream decoder(streamOf(bad));
    engine::ByteBuffer out(data.size());
    int32_t got = decoder.Read(&out, 0, static_cast<int32_t>(out.size()));
    // Damaged input may decode to any bytes, so only the count is checked, against the size
    // requested.
    EXPECT_LE(got, static_cast<int32_t>(out.size()));
  }
  // Endless length extensions saturate instead of overflowing.
  engine::ByteBuffer endless(1 << 20, 0xFF);
  // The first 0xFF asks for at least 15 literals and each one after it extends that length, so the
  // input ends before any literal arrives and the read gives 0.
  Lz4DecoderStream decoder(streamOf(endless));
  engine::ByteBuffer out(16);
  EXPECT_EQ(decoder.Read(&out, 0, 16), 0);
}

}  // namespace
