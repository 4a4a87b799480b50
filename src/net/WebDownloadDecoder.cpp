/*
 * Inflates a compressed body piece by piece through one fixed output buffer. feed may be called
 * with chunks cut at arbitrary places, because the zlib stream keeps its position between calls.
 * finish must follow the last chunk, since only then can a truncated stream be told from one still
 * arriving.
 */
#include "net/WebDownloadDecoder.h"

#include <algorithm>
#include <climits>

#include "platform/engine/HostError.h"

// The buffer stays the caller's and must outlive the decoder. Its size is capped because zlib
// counts in uInt.
WebDownloadDecoder::WebDownloadDecoder(Format format, uint8_t* out, size_t outSize)
    : format_(format), out_(out), outSize_(std::min<size_t>(outSize, UINT_MAX)) {
  // 16 + window bits: gzip wrapper only; plain window bits: zlib wrapper only.
  int bits = format == Format::Gzip ? 16 + MAX_WBITS : MAX_WBITS;
  if (inflateInit2(&stream_, bits) != Z_OK) throw engine::HostError(std::string(name()) + " decoder: out of memory");
}

WebDownloadDecoder::~WebDownloadDecoder() { inflateEnd(&stream_); }

void WebDownloadDecoder::feed(const uint8_t* data, size_t length, const Sink& sink) {
  while (length > 0) {
    if (ended_) {
      // Concatenated gzip members are one body; anything after a zlib stream is ignored.
      if (format_ != Format::Gzip) return;
      if (inflateReset(&stream_) != Z_OK) throw engine::HostError("gzip decoder: cannot restart");
      ended_ = false;
    }
    uInt in = static_cast<uInt>(std::min<size_t>(length, UINT_MAX));
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = in;
    // A full output buffer means more may be pending even with no input left. With a 1024-byte
    // buffer, 3000 decoded bytes reach the sink as 1024, 1024 and 952.
    do {
      stream_.next_out = out_;
      stream_.avail_out = static_cast<uInt>(outSize_);
      int rc = inflate(&stream_, Z_NO_FLUSH);
      if (rc == Z_NEED_DICT || rc == Z_DATA_ERROR || rc == Z_MEM_ERROR || rc == Z_STREAM_ERROR)
        throw engine::HostError(std::string(name()) + " body damaged: " + (stream_.msg ? stream_.msg : "bad data"));
      size_t produced = outSize_ - stream_.avail_out;
      if (produced > 0) sink(out_, produced);
      if (rc == Z_STREAM_END) {
        ended_ = true;
        break;
      }
      if (rc == Z_BUF_ERROR && produced == 0) break;  // needs more input
    } while (stream_.avail_in > 0 || stream_.avail_out == 0);
    size_t used = in - stream_.avail_in;
    // Stops the outer loop from spinning forever on input that zlib does not consume.
    if (used == 0 && !ended_) throw engine::HostError(std::string(name()) + " decoder: no progress");
    data += used;
    length -= used;
  }
}

// ended_ starts false, so a body without a single byte fails here too.
void WebDownloadDecoder::finish() const {
  if (!ended_) throw engine::HostError(std::string(name()) + " body ended before its stream");
}
