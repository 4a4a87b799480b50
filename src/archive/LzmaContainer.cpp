/*
 * Encodes and decodes LZMA containers in memory with liblzma's raw coder, whose functions come
 * from LzmaLibrary. Decoding takes the length from the header or from the caller, and both ways
 * meet in decodeStream, which limits the output before it allocates and then grows the buffer as
 * data arrives. Each entry point adds its own header size to the count of consumed bytes. Encoding
 * writes the header first and lets the stream follow it in the same buffer. Failures are thrown as
 * HostError, and a guard releases the coder on every way out.
 */
#include "archive/LzmaContainer.h"

#include <lzma.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "archive/LzmaLibrary.h"
#include "platform/engine/HostError.h"

namespace {

using engine::HostError;

std::string codecError(lzma_ret ret) {
  switch (ret) {
    case LZMA_MEM_ERROR: return "LZMA codec is out of memory";
    case LZMA_OPTIONS_ERROR: return "LZMA properties are not supported";
    case LZMA_DATA_ERROR: return "LZMA data is damaged";
    case LZMA_BUF_ERROR: return "LZMA data is truncated";
    default: return "LZMA codec failed (code " + std::to_string(static_cast<int>(ret)) + ")";
  }
}

// Releases the coder on return and on throw, also when creating it failed, since lzma_end accepts
// a freshly initialised stream. Both users call LzmaLibrary::get() before they make a guard, so
// the destructor finds the library already open.
struct StreamGuard {
  lzma_stream stream = LZMA_STREAM_INIT;
  ~StreamGuard() { LzmaLibrary::get().end(&stream); }
};

// Starting size of an output buffer: enough for scripts (they shrink 5 to 25 times), never the claimed
// length on trust.
size_t initialCapacity(uint64_t limit, size_t inputSize) {
  // 1,000 input bytes suggest 32,000 and are raised to 1 MiB; 10 MiB suggest 320 MiB and are cut
  // to 64 MiB. A smaller limit wins over both, so a known length of 5,000 allocates 5,000.
  constexpr uint64_t floor = 1u << 20, ceiling = 64u << 20;
  uint64_t guess = std::clamp<uint64_t>(static_cast<uint64_t>(inputSize) * 32, floor, ceiling);
  return static_cast<size_t>(std::min(limit, guess));
}

// Shared by decode and decodeRaw. consumed may be null, counts from in without any header, and is
// written only on success.
engine::ByteBuffer decodeStream(const uint8_t* props, const uint8_t* in, size_t size, int64_t length,
                                size_t* consumed) {
  if (length < LzmaContainer::UNKNOWN_LENGTH) throw HostError("LZMA length field is invalid: " + std::to_string(length));
  // No stream can stand for more than MAX_EXPANSION bytes per input byte; checked before any allocation.
  const uint64_t bound = (static_cast<uint64_t>(size) + 1) * LzmaContainer::MAX_EXPANSION;
  // Ten compressed bytes allow (10 + 1) * 8192 = 90,112 bytes, so a claim of 100,000 is refused.
  // The added 1 keeps the bound above zero for empty input.
  if (length > 0 && static_cast<uint64_t>(length) > bound)
    throw HostError("LZMA length field claims " + std::to_string(length) + " bytes, more than " +
                    std::to_string(size) + " compressed bytes can hold");
  // Returns before the codec is used, so neither the properties nor an end marker are looked at.
  if (length == 0) {
    if (consumed) *consumed = 0;
    return {};
  }
  const bool known = length != LzmaContainer::UNKNOWN_LENGTH;
  // With an unknown length the expansion bound takes over as the limit, so the output stays
  // bounded either way.
  const uint64_t limit = known ? static_cast<uint64_t>(length) : bound;

  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  lzma_ret ret = LzmaLibrary::get().properties_decode(&filters[0], nullptr, props, LzmaContainer::PROPERTIES_SIZE);
  if (ret != LZMA_OK) throw HostError("LZMA properties are invalid");
  // liblzma allocates the options with malloc when it is given no allocator, hence std::free as
  // the deleter.
  std::unique_ptr<lzma_options_lzma, decltype(&std::free)> options(
      static_cast<lzma_options_lzma*>(filters[0].options), &std::free);
  // The window never needs to exceed what the stream can produce: a forged dictionary size must not
  // make the decoder allocate gigabytes.
  options->dict_size = static_cast<uint32_t>(
      std::max<uint64_t>(LZMA_DICT_SIZE_MIN, std::min<uint64_t>(limit, options->dict_size)));
  // Both filter ids share one options structure, but the ext_ fields set below count only for the
  // extended id.
  filters[0].id = LZMA_FILTER_LZMA1EXT;
  // The decoder is not told a known length: it would insist that the stream ends exactly there. The
  // output stops at it instead, and whatever follows (an end marker, the rest of a longer stream) is
  // not read.
  options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
  lzma_set_ext_size(*options, UINT64_MAX);

  StreamGuard guard;
  lzma_stream& strm = guard.stream;
  ret = LzmaLibrary::get().raw_decoder(&strm, filters);
  if (ret != LZMA_OK) throw HostError(codecError(ret));

  engine::ByteBuffer out(initialCapacity(limit, size));
  strm.next_in = in;
  strm.avail_in = size;
  for (;;) {
    if (known && strm.total_out == limit) break;
    // Grows only when full, doubling up to the limit: a 1 MiB buffer with a 3 MiB limit goes to 2
    // MiB and then 3 MiB.
    if (strm.total_out == out.size() && out.size() < limit)
      out.resize(static_cast<size_t>(std::min<uint64_t>(limit, out.size() * 2)));
    // Kept to notice a call that neither reads nor writes: liblzma can answer the first such call
    // with LZMA_OK.
    const uint64_t inBefore = strm.total_in, outBefore = strm.total_out;
    // Computed anew on each pass, because resize may have moved the buffer.
    strm.next_out = out.data() + strm.total_out;
    strm.avail_out = out.size() - strm.total_out;
    ret = LzmaLibrary::get().code(&strm, LZMA_FINISH);
    if (ret == LZMA_STREAM_END) {
      // An end marker may come at the stored length but not before it; a short result is an error,
      // not a smaller buffer.
      if (known && strm.total_out < limit) throw HostError("LZMA stream ends before its stored length");
      break;
    }
    if (ret != LZMA_OK) throw HostError(codecError(ret));
    // Room left for output but no input left: the stream stops short.
    if (strm.avail_out > 0 && strm.avail_in == 0) throw HostError(codecError(LZMA_BUF_ERROR));
    // Full at the limit and still not finished: more data than the length allows.
    if (strm.total_in == inBefore && strm.total_out == outBefore)
      throw HostError(known ? codecError(LZMA_DATA_ERROR) : "LZMA stream has no end marker");
  }
  out.resize(strm.total_out);
  if (consumed) *consumed = strm.total_in;
  return out;
}

}  // namespace

// The first byte packs three counts: 2, 0 and 3 give (2 * 5 + 0) * 9 + 3 = 93, or 5D. The
// dictionary size follows with its low byte first, so 1 << 23 becomes 00 00 80 00.
LzmaContainer::Properties LzmaContainer::properties(const LzmaEncoderSettings& s) {
  Properties p{};
  p[0] = static_cast<uint8_t>((s.posBits * 5 + s.literalPosBits) * 9 + s.literalContextBits);
  for (int i = 0; i < 4; ++i) p[1 + i] = static_cast<uint8_t>(s.dictionary >> (8 * i));
  return p;
}

// Both length and the real buffer size must reach five, so a length larger than the buffer cannot
// cause a read past its end.
bool LzmaContainer::hasMarker(const engine::ByteBuffer& bytes, size_t length, const Properties& marker) {
  return std::min(length, bytes.size()) >= PROPERTIES_SIZE && std::equal(marker.begin(), marker.end(), bytes.begin());
}

engine::ByteBuffer LzmaContainer::encode(const uint8_t* data, size_t size, const LzmaEncoderSettings& s) {
  lzma_options_lzma options;
  // The preset fills every field with a valid value before the settings replace some of them; a
  // nonzero result means failure.
  if (LzmaLibrary::get().lzma_preset(&options, 6)) throw HostError("LZMA preset is not available");
  options.dict_size = s.dictionary;
  options.lc = s.literalContextBits;
  options.lp = s.literalPosBits;
  options.pb = s.posBits;
  options.nice_len = s.fastBytes;
  options.mode = s.normalMode ? LZMA_MODE_NORMAL : LZMA_MODE_FAST;
  options.mf = LZMA_MF_BT4;
  options.depth = 0;
  // Without the marker, the length in the header is what tells a decoder where to stop.
  options.ext_flags = s.endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
  options.ext_size_low = options.ext_size_high = 0;
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};

  StreamGuard guard;
  lzma_stream& strm = guard.stream;
  lzma_ret ret = LzmaLibrary::get().raw_encoder(&strm, filters);
  if (ret != LZMA_OK) throw HostError(codecError(ret));

  // Only a first guess, as the loop below doubles it when full: 1,600 bytes of input start with 13
  // + 1,600 + 100 + 64 = 1,777.
  engine::ByteBuffer out(HEADER_SIZE + size + size / 16 + 64);
  const Properties props = properties(s);
  std::copy(props.begin(), props.end(), out.begin());
  // Low byte first, so 300 is stored as 2C 01 and six zeros. The cast to 64 bits keeps the larger
  // shifts defined where size_t has 32.
  for (size_t i = 0; i < LENGTH_SIZE; ++i) out[PROPERTIES_SIZE + i] = static_cast<uint8_t>(static_cast<uint64_t>(size) >> (8 * i));

  strm.next_in = data;
  strm.avail_in = size;
  for (;;) {
    // total_out leaves out the header, so HEADER_SIZE is added wherever it is turned into a buffer
    // position.
    if (HEADER_SIZE + strm.total_out == out.size()) out.resize(out.size() * 2);
    strm.next_out = out.data() + HEADER_SIZE + strm.total_out;
    strm.avail_out = out.size() - HEADER_SIZE - strm.total_out;
    ret = LzmaLibrary::get().code(&strm, LZMA_FINISH);
    if (ret == LZMA_STREAM_END) break;
    if (ret != LZMA_OK) throw HostError(codecError(ret));
  }
  out.resize(HEADER_SIZE + strm.total_out);
  return out;
}

engine::ByteBuffer LzmaContainer::decode(const uint8_t* in, size_t size, size_t* consumed) {
  if (size < PROPERTIES_SIZE) throw HostError("input .lzma is too short");
  if (size < HEADER_SIZE) throw HostError("Can't Read 1");
  uint64_t length = 0;
  // Eight FF bytes become -1 after the cast below, which is UNKNOWN_LENGTH.
  for (size_t i = 0; i < LENGTH_SIZE; ++i) length |= static_cast<uint64_t>(in[PROPERTIES_SIZE + i]) << (8 * i);
  size_t used = 0;
  engine::ByteBuffer out = decodeStream(in, in + HEADER_SIZE, size - HEADER_SIZE, static_cast<int64_t>(length), &used);
  if (consumed) *consumed = HEADER_SIZE + used;
  return out;
}

// There is no length field here: the stream starts at byte 5, and the caller's length is checked
// by decodeStream.
engine::ByteBuffer LzmaContainer::decodeRaw(const uint8_t* in, size_t size, int64_t length, size_t* consumed) {
  if (size < PROPERTIES_SIZE) throw HostError("input .lzma is too short");
  size_t used = 0;
  engine::ByteBuffer out = decodeStream(in, in + PROPERTIES_SIZE, size - PROPERTIES_SIZE, length, &used);
  if (consumed) *consumed = PROPERTIES_SIZE + used;
  return out;
}
