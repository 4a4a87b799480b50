// Content decoding of a download body: gzip (RFC 1952) or zlib (RFC 1950) streams inflated through
// zlib into a caller's buffer, chunk by chunk as the body arrives. Damaged or truncated streams are
// reported as engine::HostError. Used by one thread at a time.
#pragma once
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class WebDownloadDecoder {
 public:
  enum class Format { Gzip, Zlib };
  // Receives each run of decoded bytes.
  using Sink = std::function<void(const uint8_t* data, size_t length)>;

  WebDownloadDecoder(Format format, uint8_t* out, size_t outSize);
  ~WebDownloadDecoder();
  WebDownloadDecoder(const WebDownloadDecoder&) = delete;
  WebDownloadDecoder& operator=(const WebDownloadDecoder&) = delete;

  // Feeds encoded bytes; decoded bytes go to sink in runs of at most outSize.
  void feed(const uint8_t* data, size_t length, const Sink& sink);
  // Throws when the body ended before the stream did.
  void finish() const;

 private:
  const char* name() const { return format_ == Format::Gzip ? "gzip" : "deflate"; }

  Format format_;
  z_stream stream_{};
  uint8_t* out_;
  size_t outSize_;
  bool ended_ = false;
};
