/*
 * Decodes UTF-8 and UTF-16 bytes and writes the result as well-formed UTF-8. next() holds the
 * rules for what is well formed; wellFormedPrefix() runs it over the text, skipping ASCII quickly,
 * and sanitize() copies the runs found that way and replaces what lies between them. decodeText()
 * looks at the byte-order mark and hands the rest to sanitize() or fromUtf16(). The functions
 * share no state.
 */
#include "platform/engine/Utf8.h"

#include <cstring>

namespace engine {
namespace {

bool isContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Eight bytes at a time while they are all ASCII.
size_t asciiRun(const uint8_t* s, size_t pos, size_t n) {
  // The top bit of each of eight bytes. One set bit anywhere means a non-ASCII byte, whatever the
  // machine's byte order; memcpy allows the load at an unaligned position.
  constexpr uint64_t high = 0x8080808080808080ull;
  while (pos + 8 <= n) {
    uint64_t word;
    std::memcpy(&word, s + pos, 8);
    if (word & high) break;
    pos += 8;
  }
  while (pos < n && s[pos] < 0x80) ++pos;
  return pos;
}

}  // namespace

// Needs pos < text.size(), as the first byte is read unchecked. On an ill-formed sequence pos
// stops at the byte that broke it, which is then decoded afresh: E2 82 41 gives U+FFFD, then "A".
char32_t Utf8::next(std::string_view text, size_t& pos) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  const uint8_t b0 = s[pos++];
  if (b0 < 0x80) return b0;

  size_t extra;
  char32_t c;
  // The range the second byte must fall in keeps out overlong forms, surrogates and values past U+10FFFF.
  uint8_t lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    extra = 1, c = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    extra = 2, c = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    extra = 3, c = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return REPLACEMENT;
  }
  for (size_t i = 0; i < extra; ++i) {
    if (pos >= n) return REPLACEMENT;
    const uint8_t b = s[pos];
    if (i == 0 ? (b < lo || b > hi) : !isContinuation(b)) return REPLACEMENT;
    // Each step adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    c = (c << 6) | (b & 0x3F);
    ++pos;
  }
  return c;
}

// Does not check c: callers must not pass a surrogate or a value past U+10FFFF. U+20AC becomes E2
// 82 AC.
void Utf8::append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

size_t Utf8::wellFormedPrefix(std::string_view text, size_t pos) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const size_t n = text.size();
  for (;;) {
    pos = asciiRun(s, pos, n);
    if (pos >= n) return n;
    size_t at = pos;
    // REPLACEMENT may also be a real U+FFFD in the text, which is well formed. The length alone
    // cannot tell, since a cut-off four-byte sequence can use up three bytes too, so the bytes are
    // compared.
    if (next(text, at) == REPLACEMENT && !(at - pos == 3 && std::memcmp(s + pos, "\xEF\xBF\xBD", 3) == 0))
      return pos;
    pos = at;
  }
}

std::string Utf8::sanitize(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  // Well-formed runs are copied whole; each ill-formed part becomes EF BF BD.
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t end = wellFormedPrefix(bytes, pos);
    out.append(bytes.data() + pos, end - pos);
    pos = end;
    // next() moves pos on by at least one byte, so the loop ends.
    if (pos < bytes.size()) append(out, next(bytes, pos));
  }
  return out;
}

std::string Utf8::decodeText(std::string&& bytes) {
  // The UTF-8 mark is itself well formed, so without this test it would stay in the result.
  if (!bytes.starts_with("\xEF\xBB\xBF") && !bytes.starts_with("\xFF\xFE") && !bytes.starts_with("\xFE\xFF") &&
      wellFormedPrefix(bytes) == bytes.size())
    return std::move(bytes);
  // The explicit view selects the other overload, which does the actual decoding.
  return decodeText(std::string_view(bytes));
}

std::string Utf8::fromUtf16(const uint8_t* data, size_t length, bool bigEndian) {
  auto unit = [&](size_t i) -> char32_t {
    return bigEndian ? (data[i] << 8 | data[i + 1]) : (data[i + 1] << 8 | data[i]);
  };
  std::string out;
  out.reserve(length);
  size_t i = 0;
  for (; i + 1 < length; i += 2) {
    char32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < length) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i skips the
        // low half; a high half without a partner is replaced alone, and the unit after it is read
        // normally.
        append(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    append(out, (u >= 0xD800 && u <= 0xDFFF) ? REPLACEMENT : u);
  }
  if (i < length) append(out, REPLACEMENT);
  return out;
}

std::string Utf8::decodeText(std::string_view bytes) {
  const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data());
  if (bytes.starts_with("\xEF\xBB\xBF")) return sanitize(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return fromUtf16(raw + 2, bytes.size() - 2, false);
  if (bytes.starts_with("\xFE\xFF")) return fromUtf16(raw + 2, bytes.size() - 2, true);
  return sanitize(bytes);
}

}  // namespace engine
