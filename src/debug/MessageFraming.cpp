/*
 * Cuts a byte stream into message bodies by their Content-Length header and puts the same header
 * before outgoing ones. next() takes one complete message from buffer_ per call; an empty result
 * means either that bytes are still missing or that error_ is set, and once it is set, later calls
 * return nothing.
 */
#include "debug/MessageFraming.h"

#include <charconv>
#include <strings.h>

namespace debug {
namespace {

constexpr std::string_view kLength = "content-length:";

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::string> MessageReader::next() {
  if (!error_.empty()) return std::nullopt;
  const size_t end = buffer_.find("\r\n\r\n");
  if (end == std::string::npos) {
    // Without this limit, a stream that never ends its header would be buffered without bound.
    if (buffer_.size() > MAX_HEADER) error_ = "header longer than " + std::to_string(MAX_HEADER) + " bytes";
    return std::nullopt;
  }
  if (end > MAX_HEADER) {
    error_ = "header longer than " + std::to_string(MAX_HEADER) + " bytes";
    return std::nullopt;
  }
  std::string_view header(buffer_.data(), end);
  std::optional<size_t> length;
  while (!header.empty()) {
    const size_t eol = header.find("\r\n");
    std::string_view line = header.substr(0, eol);
    header = eol == std::string_view::npos ? std::string_view{} : header.substr(eol + 2);
    if (line.size() >= kLength.size() && strncasecmp(line.data(), kLength.data(), kLength.size()) == 0) {
      std::string_view digits = trim(line.substr(kLength.size()));
      size_t n = 0;
      auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
      // from_chars stops at the first character that is no digit, so the end pointer is checked
      // too: "12x" is refused, not read as 12.
      if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size()) {
        error_ = "bad Content-Length: '" + std::string(digits.substr(0, 40)) + "'";
        return std::nullopt;
      }
      if (n > MAX_BODY) {
        error_ = "Content-Length " + std::to_string(n) + " is above the limit of " + std::to_string(MAX_BODY);
        return std::nullopt;
      }
      length = n;
    } else if (line.find(':') == std::string_view::npos) {
      error_ = "not a header line: '" + std::string(line.substr(0, 40)) + "'";
      return std::nullopt;
    }
  }
  if (!length) {
    error_ = "message without Content-Length";
    return std::nullopt;
  }
  const size_t start = end + 4;
  // Nothing has been removed yet, so a later call parses the header again.
  if (buffer_.size() - start < *length) return std::nullopt;
  std::string body = buffer_.substr(start, *length);
  // For "Content-Length: 2" and the body "{}", end is 17, start 21, and 23 bytes go.
  buffer_.erase(0, start + *length);
  return body;
}

std::string frameMessage(std::string_view body) {
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out.append(body);
  return out;
}

}  // namespace debug
