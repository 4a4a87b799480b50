// Base64 text of byte records (the standard alphabet, "=" padding, no line breaks), as the chat
// service's clients exchange them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/engine/Bytes.h"

class Base64 {
 public:
  static std::string encode(const uint8_t* data, size_t length);
  // Decodes a whole text. Anything but complete groups of four alphabet characters, with "=" only as
  // the padding of the last group, throws engine::HostError saying what is wrong and where. The
  // result is never longer than three quarters of the text.
  static engine::ByteBuffer decode(std::string_view text);
  // The same into a buffer the caller reuses.
  static void decodeInto(std::string_view text, engine::ByteBuffer& out);
};
