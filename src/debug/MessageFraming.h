// The protocol's framing: each message is a header block ("Content-Length: N", lines ending in CRLF,
// a blank line) and N bytes of JSON. MessageReader takes bytes as the socket gives them and hands out
// whole bodies; a header that is malformed or too long, or a length above the limit, is an error from
// which the stream cannot recover (the connection is dropped). Not thread-safe: one reader owns it.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace debug {

class MessageReader {
 public:
  static constexpr size_t MAX_HEADER = 4096;        // all header lines of one message together
  static constexpr size_t MAX_BODY = 16 << 20;      // a request is a few hundred bytes; 16 MiB is plenty

  void feed(std::string_view bytes) { buffer_.append(bytes); }
  // The next whole body, or nothing until more bytes arrive; after a framing error, nothing ever
  // again and error() says why.
  std::optional<std::string> next();
  const std::string& error() const { return error_; }

 private:
  std::string buffer_;
  std::string error_;
};

// A body with its header, ready to write.
std::string frameMessage(std::string_view body);

}  // namespace debug
