// JSON values written from whatever bytes a script hands over: strings escaped (quotes, backslashes,
// control characters) with ill-formed UTF-8 replaced by U+FFFD, numbers in their shortest exact form.
#pragma once
#include <string>
#include <string_view>

namespace engine {

struct JsonText {
  static void appendString(std::string& out, std::string_view bytes);
  // JSON has no NaN or infinity: those are written as null.
  static void appendNumber(std::string& out, double value);
};

}  // namespace engine
