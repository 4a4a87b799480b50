// Text decoding: reading UTF-8 one character at a time with invalid sequences taken as U+FFFD,
// re-encoding text as well-formed UTF-8, decoding UTF-16 bytes, and reading a text file's bytes by
// their byte-order mark.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

class Utf8 {
 public:
  static constexpr char32_t REPLACEMENT = 0xFFFD;

  // The character starting at text[pos]; advances pos past it. An ill-formed sequence counts as one
  // U+FFFD per maximal ill-formed part, the way decoders replace them.
  static char32_t next(std::string_view text, size_t& pos);
  static void append(std::string& out, char32_t c);
  // The end of the well-formed run of text that starts at pos (text.size() when all of it is).
  static size_t wellFormedPrefix(std::string_view text, size_t pos = 0);
  // The bytes decoded as UTF-8, with every ill-formed part replaced by U+FFFD.
  static std::string sanitize(std::string_view bytes);
  // UTF-16 code units (little- or big-endian) as UTF-8; unpaired surrogates and a trailing odd byte
  // become U+FFFD.
  static std::string fromUtf16(const uint8_t* data, size_t length, bool bigEndian);
  // A text file's bytes as UTF-8: a UTF-16 byte-order mark decides that encoding, a UTF-8 one is
  // dropped, and UTF-8 is taken otherwise (ill-formed parts replaced).
  static std::string decodeText(std::string_view bytes);
  // The same, giving back the bytes themselves when they are well-formed UTF-8 without a mark.
  static std::string decodeText(std::string&& bytes);
};

}  // namespace engine
