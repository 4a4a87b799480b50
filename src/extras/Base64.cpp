/*
 * Converts bytes to Base64 text and back in groups of three bytes and four characters. Encoding
 * indexes the alphabet with six bits at a time; decoding uses a reverse table built from that
 * alphabet at compile time. Complete groups run in a fast loop, and the last decoded group is
 * handled apart because only it may hold padding. Every decoding error ends in one helper that
 * throws.
 */
#include "extras/Base64.h"

#include <array>

#include "platform/engine/HostError.h"

namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// The high bit must stay set: real values end at 63, and decodeInto's group test looks for 0x80.
constexpr uint8_t INVALID = 0xFF;

constexpr std::array<uint8_t, 256> makeValues() {
  std::array<uint8_t, 256> values{};
  for (auto& v : values) v = INVALID;
  for (uint8_t i = 0; i < 64; ++i) values[uint8_t(ALPHABET[i])] = i;
  return values;
}
constexpr std::array<uint8_t, 256> VALUES = makeValues();

[[noreturn]] void invalid(const std::string& why) { throw engine::HostError("invalid Base64 text: " + why); }

// The slow, checked lookup. It reports a misplaced "=" separately from other characters, which are
// given by their byte number.
uint8_t valueAt(std::string_view text, size_t at) {
  uint8_t v = VALUES[uint8_t(text[at])];
  if (v == INVALID) {
    if (text[at] == '=') invalid("padding at offset " + std::to_string(at) + " before the end");
    invalid("character " + std::to_string(uint8_t(text[at])) + " at offset " + std::to_string(at));
  }
  return v;
}

}  // namespace

std::string Base64::encode(const uint8_t* data, size_t length) {
  // Rounds up to whole groups, so 4 bytes give 8 characters. Filling with "=" up front means the
  // tail below writes only the real characters.
  std::string out((length + 2) / 3 * 4, '=');
  char* o = out.data();
  size_t i = 0;
  for (; i + 3 <= length; i += 3, o += 4) {
    uint32_t n = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
    o[0] = ALPHABET[n >> 18];
    o[1] = ALPHABET[n >> 12 & 63];
    o[2] = ALPHABET[n >> 6 & 63];
    o[3] = ALPHABET[n & 63];
  }
  if (size_t rest = length - i) {
    // One byte left, 77, gives indexes 19 and 16, so "TQ==".
    uint32_t n = uint32_t(data[i]) << 16 | (rest == 2 ? uint32_t(data[i + 1]) << 8 : 0);
    o[0] = ALPHABET[n >> 18];
    o[1] = ALPHABET[n >> 12 & 63];
    if (rest == 2) o[2] = ALPHABET[n >> 6 & 63];
  }
  return out;
}

engine::ByteBuffer Base64::decode(std::string_view text) {
  engine::ByteBuffer out;
  decodeInto(text, out);
  return out;
}

void Base64::decodeInto(std::string_view text, engine::ByteBuffer& out) {
  if (text.size() % 4 != 0) invalid("length " + std::to_string(text.size()) + " is not a multiple of 4");
  size_t padding = 0;
  // The length is a nonzero multiple of 4 here, so the second-last character exists.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  // "TQ==" gives 4 / 4 * 3 - 2 = 1 byte. A later bad character throws with the buffer already
  // resized.
  out.resize(text.size() / 4 * 3 - padding);
  if (text.empty()) return;
  const auto* in = reinterpret_cast<const uint8_t*>(text.data());
  // Would wrap round for empty text, hence the return above.
  size_t full = text.size() / 4 - 1;  // groups before the last one
  uint8_t* o = out.data();
  for (size_t g = 0; g < full; ++g, in += 4, o += 3) {
    uint8_t a = VALUES[in[0]], b = VALUES[in[1]], c = VALUES[in[2]], d = VALUES[in[3]];
    // Valid values are below 64, so one test per group finds any invalid character.
    if ((a | b | c | d) & 0x80) for (size_t at = g * 4; at < g * 4 + 4; ++at) valueAt(text, at);
    uint32_t n = uint32_t(a) << 18 | uint32_t(b) << 12 | uint32_t(c) << 6 | d;
    o[0] = uint8_t(n >> 16);
    o[1] = uint8_t(n >> 8);
    o[2] = uint8_t(n);
  }
  size_t at = full * 4;
  // The first two characters are never allowed as padding, so "A===" throws at offset 1.
  uint32_t n = uint32_t(valueAt(text, at)) << 18 | uint32_t(valueAt(text, at + 1)) << 12;
  if (padding < 2) n |= uint32_t(valueAt(text, at + 2)) << 6;
  if (padding < 1) n |= valueAt(text, at + 3);
  o[0] = uint8_t(n >> 16);
  if (padding < 2) o[1] = uint8_t(n >> 8);
  if (padding < 1) o[2] = uint8_t(n);
}
