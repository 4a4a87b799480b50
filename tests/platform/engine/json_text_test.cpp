// JSON strings from arbitrary bytes: whatever comes in, the text is one well-formed JSON string
// whose value is the input with its ill-formed UTF-8 replaced.
#include <gtest/gtest.h>

#include <random>

#include "platform/engine/JsonText.h"
#include "platform/engine/Utf8.h"

using engine::JsonText;

namespace {

// The value of a JSON string as JsonText writes them (escapes below U+0080 only), or nullopt when
// the text is not such a string.
std::optional<std::string> valueOf(const std::string& json) {
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') return std::nullopt;
  std::string out;
  for (size_t i = 1; i + 1 < json.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(json[i]);
    if (c < 0x20 || c == '"') return std::nullopt;  // raw control character or unescaped quote
    if (c != '\\') {
      out += static_cast<char>(c);
      continue;
    }
    if (++i + 1 >= json.size()) return std::nullopt;
    switch (json[i]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 't': out += '\t'; break;
      case 'u': {
        if (i + 5 >= json.size()) return std::nullopt;
        out += static_cast<char>(std::stoi(json.substr(i + 1, 4), nullptr, 16));
        i += 4;
        break;
      }
      default: return std::nullopt;
    }
  }
  return out;
}

}  // namespace

TEST(JsonText, AnyBytesMakeAWellFormedStringOfTheirSanitizedValue) {
  std::mt19937 random(29);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes(random() % 24, '\0');
    for (char& b : bytes) b = static_cast<char>(round % 2 ? random() % 256 : "\"\\\n\x01\x7f\xc3\xa9\xe6\xbc\xa2\xff"[random() % 12]);
    std::string json;
    JsonText::appendString(json, bytes);
    ASSERT_EQ(engine::Utf8::wellFormedPrefix(json), json.size()) << testing::PrintToString(bytes);
    auto value = valueOf(json);
    ASSERT_TRUE(value) << json;
    ASSERT_EQ(*value, engine::Utf8::sanitize(bytes)) << json;
  }
}

TEST(JsonText, NumbersAreShortestAndNotFiniteIsNull) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"}, {12.5, "12.5"}, {-3, "-3"}, {0.1, "0.1"}, {1e300, "1e+300"}, {1.0 / 0.0, "null"}, {-1.0 / 0.0, "null"},
      {std::nan(""), "null"},
  };
  for (auto [value, text] : cases) {
    std::string out;
    JsonText::appendNumber(out, value);
    EXPECT_EQ(out, text);
  }
}
