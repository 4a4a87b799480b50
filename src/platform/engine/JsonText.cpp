/*
 * Appends JSON strings and numbers to the end of a caller's string, so a document can be built up
 * piece by piece.
 */
#include "platform/engine/JsonText.h"

#include <charconv>
#include <cmath>

#include "platform/engine/Utf8.h"

namespace engine {

void JsonText::appendString(std::string& out, std::string_view bytes) {
  out += '"';
  for (size_t pos = 0; pos < bytes.size();) {
    const unsigned char c = static_cast<unsigned char>(bytes[pos]);
    if (c >= 0x80) {
      // Decoded and written again: a well-formed character comes out as it was, each ill-formed
      // part as U+FFFD.
      Utf8::append(out, Utf8::next(bytes, pos));
      continue;
    }
    ++pos;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          static constexpr char hex[] = "0123456789abcdef";
          const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
          out.append(escape, sizeof escape);
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

void JsonText::appendNumber(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  // The shortest form of a double takes at most 24 characters, so the buffer suffices and the
  // result's error code needs no test.
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value);
  out.append(text, result.ptr);
}

}  // namespace engine
