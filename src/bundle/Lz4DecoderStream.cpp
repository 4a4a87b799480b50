#include "bundle/Lz4DecoderStream.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/engine/HostError.h"

namespace {

constexpr int32_t WINDOW_MASK = Lz4DecoderStream::WINDOW_SIZE - 1;
// Input a short sequence can take at most: token, 14 literals, offset, one length byte.
constexpr int32_t FAST_INPUT = 18;

[[noreturn]] void notSupported(const char* what) {
  throw engine::HostError(std::string("Lz4DecoderStream: ") + what + " is not supported");
}

// Copies exactly n bytes in fixed-size pieces (the last piece overlaps the one before it instead of
// running past the end). Also right for a match copy whose distance is at least the piece size, since
// every source byte has then been written before it is read.
template <size_t Piece>
[[gnu::always_inline]] inline void copyPieces(uint8_t* dst, const uint8_t* src, size_t n) {
  size_t i = 0;
  for (; i + Piece <= n; i += Piece) std::memcpy(dst + i, src + i, Piece);
  if (i < n) std::memcpy(dst + n - Piece, src + n - Piece, Piece);
}

[[gnu::always_inline]] inline void copyExact(uint8_t* dst, const uint8_t* src, size_t n) {
  if (n >= 16) {
    copyPieces<16>(dst, src, n);
  } else if (n >= 8) {
    copyPieces<8>(dst, src, n);
  } else if (n >= 4) {
    copyPieces<4>(dst, src, n);
  } else if (n > 0) {  // 1 to 3 bytes without a loop
    dst[0] = src[0];
    dst[n / 2] = src[n / 2];
    dst[n - 1] = src[n - 1];
  }
}

// A match copy inside the output: out[i] = out[i - d], n bytes, d >= 1.
[[gnu::always_inline]] inline void copyWithin(uint8_t* out, size_t d, size_t n) {
  const uint8_t* src = out - d;
  if (d >= 16 && n >= 16) {
    copyPieces<16>(out, src, n);
  } else if (d >= 8 && n >= 8) {
    copyPieces<8>(out, src, n);
  } else if (n >= 8) {
    // A short period: write 8 bytes, then copy from a multiple of the period at least 8 back.
    static constexpr uint8_t ahead[8] = {0, 1, 2, 1, 0, 4, 4, 4};
    static constexpr uint8_t period[8] = {0, 8, 8, 9, 8, 10, 12, 14};
    out[0] = src[0];
    out[1] = src[1];
    out[2] = src[2];
    out[3] = src[3];
    std::memcpy(out + 4, src + ahead[d], 4);
    const size_t far = period[d];
    if (n >= 32) {  // one more 8-byte piece, then 16-byte pieces from a multiple at least 16 back
      static constexpr uint8_t period16[8] = {0, 16, 16, 18, 16, 20, 18, 21};
      std::memcpy(out + 8, out + 8 - far, 8);
      copyPieces<16>(out + 16, out + 16 - period16[d], n - 16);
    } else if (n >= 16) {
      copyPieces<8>(out + 8, out + 8 - far, n - 8);
    } else {
      for (size_t i = 8; i < n; ++i) out[i] = out[i - d];  // d, not far: i - far can lie before out
    }
  } else if (d >= 4 && n >= 4) {
    copyPieces<4>(out, src, n);
  } else {
    for (size_t i = 0; i < n; ++i) out[i] = src[i];
  }
}

// A match of 4 to 32 bytes at a distance of at least 16: two pieces, the second ending exactly at the
// end of the match, so that no byte past it is written.
[[gnu::always_inline]] inline void copyFarShort(uint8_t* dst, const uint8_t* src, size_t n) {
  if (n >= 16) {
    std::memcpy(dst, src, 16);
    std::memcpy(dst + n - 16, src + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(dst, src, 8);
    std::memcpy(dst + n - 8, src + n - 8, 8);
  } else {
    std::memcpy(dst, src, 4);
    std::memcpy(dst + n - 4, src + n - 4, 4);
  }
}

// One whole sequence whose output fits: lit literals then a match of len at distance d (1 to what has
// been written in this call). Short literals go as one 16- or 8-byte piece when the match covers what
// lies past them; the input always holds 16 bytes after a short literal run (FAST_INPUT).
[[gnu::always_inline]] inline void copyLiteralsThenMatch(uint8_t* out, const uint8_t* literals, size_t lit, size_t d,
                                                         size_t len) {
  if (lit < 15 && lit + len >= 16)
    std::memcpy(out, literals, 16);
  else if (lit <= 8 && lit + len >= 8)
    std::memcpy(out, literals, 8);
  else
    copyExact(out, literals, lit);
  uint8_t* match = out + lit;
  if (d >= 16 && len <= 32)
    copyFarShort(match, match - d, len);
  else
    copyWithin(match, d, len);
}

// The same for ReadOnce, with at least 16 bytes of output room after the match: copies go in whole
// pieces past the sequence's end, where the sequences that follow overwrite them (or ReadOnce zeroes
// what is left). The input holds at least litAvail bytes from the literals on.
[[gnu::always_inline]] inline void copyLiteralsThenMatchWide(uint8_t* out, const uint8_t* literals, size_t lit,
                                                             size_t litAvail, size_t d, size_t len) {
  if (lit <= 16 || litAvail >= ((lit + 15) & ~size_t{15})) {
    for (size_t i = 0; i < lit; i += 16) std::memcpy(out + i, literals + i, 16);
  } else {
    copyExact(out, literals, lit);
  }
  uint8_t* match = out + lit;
  const uint8_t* src = match - d;
  if (d >= 16) {
    for (size_t i = 0; i < len; i += 16) std::memcpy(match + i, src + i, 16);
  } else if (d >= 8) {
    for (size_t i = 0; i < len; i += 8) std::memcpy(match + i, src + i, 8);
  } else {
    copyWithin(match, d, len);
  }
}

// Extension bytes add up; a damaged stream must not overflow the 32-bit length.
inline int32_t addLength(int32_t length, uint8_t b) {
  return length > INT32_MAX - 255 ? INT32_MAX : length + b;
}

}  // namespace

Lz4DecoderStream::Lz4DecoderStream(std::shared_ptr<engine::MemoryStream> input, int64_t inputLength)
    : decodeBuffer(std::make_unique_for_overwrite<uint8_t[]>(WINDOW_SIZE + IN_BUF_SIZE)) {
  Reset(std::move(input), inputLength);
}

void Lz4DecoderStream::Reset(std::shared_ptr<engine::MemoryStream> newInput, int64_t newInputLength) {
  input = std::move(newInput);
  inputLength = newInputLength;
  decodeBufferPos = 0;
  inBufPos = inBufEnd = WINDOW_SIZE;
  phase = DecodePhase::ReadToken;
  litLen = matLen = matDst = 0;
}

int64_t Lz4DecoderStream::Length() const { notSupported("Length"); }
int64_t Lz4DecoderStream::Position() const { notSupported("Position"); }
void Lz4DecoderStream::Position(int64_t) { notSupported("Position"); }
int64_t Lz4DecoderStream::Seek(int64_t, int) { notSupported("Seek"); }
void Lz4DecoderStream::SetLength(int64_t) { notSupported("SetLength"); }
void Lz4DecoderStream::Write(const uint8_t*, int32_t, int32_t) { notSupported("Write"); }

size_t Lz4DecoderStream::takeInput(uint8_t* out, size_t count) {
  if (!input || inputLength <= 0) return 0;
  count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), inputLength));
  size_t n = input->read(out, count);
  inputLength -= static_cast<int64_t>(n);
  return n;
}

bool Lz4DecoderStream::refill() {
  uint8_t* buf = decodeBuffer.get() + WINDOW_SIZE;
  int32_t left = inBufEnd - inBufPos;
  if (left > 0 && inBufPos != WINDOW_SIZE) std::memmove(buf, decodeBuffer.get() + inBufPos, static_cast<size_t>(left));
  inBufPos = WINDOW_SIZE;
  inBufEnd = WINDOW_SIZE + left;
  size_t n = takeInput(buf + left, static_cast<size_t>(IN_BUF_SIZE - left));
  inBufEnd += static_cast<int32_t>(n);
  return n > 0;
}

void Lz4DecoderStream::copyMatch(uint8_t* start, uint8_t*& out, int32_t n) {
  const int32_t d = matDst;
  const int32_t produced = static_cast<int32_t>(out - start);
  if (d > produced) {  // the match begins in output of earlier calls: the window
    int32_t back = d - produced;
    int32_t fromWindow = std::min(n, back);
    const uint8_t* window = decodeBuffer.get();
    for (int32_t k = 0; k < fromWindow; ++k) {
      int32_t at = (decodeBufferPos - back + k) & WINDOW_MASK;
      *out++ = at < windowFilled ? window[at] : 0;
    }
    n -= fromWindow;
  }
  if (n <= 0) return;
  if (d == 0) {  // a byte copied onto itself stays as it is
    if (oneShot) std::memset(out, 0, static_cast<size_t>(n));
    out += n;
    return;
  }
  copyWithin(out, static_cast<size_t>(d), static_cast<size_t>(n));
  out += n;
}

void Lz4DecoderStream::keepHistory(const uint8_t* start, size_t produced) {
  size_t m = std::min<size_t>(produced, WINDOW_SIZE);
  const uint8_t* src = start + produced - m;
  int32_t newPos = static_cast<int32_t>((static_cast<size_t>(decodeBufferPos) + produced) & WINDOW_MASK);
  size_t at = static_cast<size_t>((newPos - static_cast<int32_t>(m)) & WINDOW_MASK);
  size_t first = std::min(m, WINDOW_SIZE - at);
  std::memcpy(decodeBuffer.get() + at, src, first);
  std::memcpy(decodeBuffer.get(), src + first, m - first);
  size_t reached = static_cast<size_t>(decodeBufferPos) + produced;
  windowFilled = reached >= size_t{WINDOW_SIZE} ? WINDOW_SIZE : std::max(windowFilled, static_cast<int32_t>(reached));
  decodeBufferPos = newPos;
}

// Whole sequences from in[pos..stop) while each lies complete in the input and its output fits and
// stays inside this call's output; stops at the token of the first one that does not, for the phases
// or the input buffer to take over. Returns the new output cursor; pos ends past what was decoded.
template <bool Wide>
uint8_t* Lz4DecoderStream::wholeSequences(const uint8_t* in, size_t& pos, size_t stop, uint8_t* start, uint8_t* out,
                                          uint8_t* end) {
  while (stop - pos >= static_cast<size_t>(FAST_INPUT)) {
    const uint8_t* p = in + pos;
    const uint32_t token = p[0];
    size_t lit = token >> 4;
    size_t used = 1;
    if (lit == 15) {
      for (;;) {
        if (pos + used == stop) return out;
        uint8_t b = p[used++];
        lit += b;
        if (b != 255) break;
      }
      if (stop - pos - used < lit + 3) return out;
    }
    if (static_cast<size_t>(end - out) < lit) return out;
    const uint8_t* literals = p + used;
    used += lit;
    const size_t d = p[used] | (p[used + 1] << 8);
    used += 2;
    size_t len = (token & 15) + 4;
    if (len == 19) {
      for (;;) {
        if (pos + used == stop || len > INT32_MAX) return out;
        uint8_t b = p[used++];
        len += b;
        if (b != 255) break;
      }
    }
    uint8_t* match = out + lit;
    if (d == 0 || d > static_cast<size_t>(match - start) || len > static_cast<size_t>(end - match)) return out;
    pos += used;
    if (Wide && static_cast<size_t>(end - match) >= len + 16)
      copyLiteralsThenMatchWide(out, literals, lit, stop - static_cast<size_t>(literals - in), d, len);
    else
      copyLiteralsThenMatch(out, literals, lit, d, len);
    out = match + len;
  }
  return out;
}

// Whole sequences straight from the input buffer while it holds them and the output has room; stops
// with the fields set as the phases below expect, mid-sequence if need be.
uint8_t* Lz4DecoderStream::fastSequences(uint8_t* const start, uint8_t* out, uint8_t* const end, bool& hungry) {
  hungry = false;
  const uint8_t* const in = decodeBuffer.get();
  int32_t pos = inBufPos;
  const int32_t stop = inBufEnd;
  // Leaves mid-sequence with the fields as the phases expect them.
  auto leave = [&](int32_t used, DecodePhase next, int32_t literals, int32_t match) {
    inBufPos = pos + used;
    litLen = literals;
    matLen = match;
    phase = next;
    return out;
  };
  while (stop - pos >= FAST_INPUT) {
    const uint8_t* p = in + pos;
    const uint32_t token = p[0];
    const int32_t tokenMatch = static_cast<int32_t>(token & 15) + 4;
    int32_t lit = static_cast<int32_t>(token >> 4);
    int32_t used = 1;
    if (lit == 15) {
      for (;;) {
        if (pos + used == stop) return leave(used, DecodePhase::ReadExLiteralLength, lit, tokenMatch);
        uint8_t b = p[used++];
        lit += b;  // at most 128 bytes of lengths: no overflow
        if (b != 255) break;
      }
      if (stop - pos - used < lit + 3 && pos != WINDOW_SIZE && used + lit + 3 <= IN_BUF_SIZE) {
        hungry = true;  // the sequence fits once the buffer is topped up
        break;
      }
      if (stop - pos - used < lit + 3 || end - out < lit) return leave(used, DecodePhase::CopyLiteral, lit, tokenMatch);
    } else if (end - out < lit) {
      break;
    }
    const uint8_t* literals = p + used;
    used += lit;
    const int32_t d = p[used] | (p[used + 1] << 8);
    used += 2;
    int32_t len = tokenMatch;
    if (len == 19) {
      for (;;) {
        if (pos + used == stop) {  // the length goes on in the next input
          copyExact(out, literals, static_cast<size_t>(lit));
          out += lit;
          matDst = d;
          return leave(used, DecodePhase::ReadExMatchLength, 0, len);
        }
        uint8_t b = p[used++];
        len = addLength(len, b);
        if (b != 255) break;
      }
    }
    pos += used;
    uint8_t* match = out + lit;
    if (d == 0 || d > match - start || len > end - match) {  // window, self or split copies
      copyExact(out, literals, static_cast<size_t>(lit));
      out = match;
      matDst = d;
      return leave(0, DecodePhase::CopyMatch, 0, len);
    }
    copyLiteralsThenMatch(out, literals, static_cast<size_t>(lit), static_cast<size_t>(d), static_cast<size_t>(len));
    out = match + len;
  }
  inBufPos = pos;
  return out;
}

int32_t Lz4DecoderStream::Read(engine::ByteBuffer* buffer, int32_t offset, int32_t count) {
  if (!buffer) throw engine::HostError("Lz4DecoderStream.Read: argument \"buffer\" is null");
  static uint8_t none;
  return Read(buffer->empty() ? &none : buffer->data(), buffer->size(), offset, count);
}

int32_t Lz4DecoderStream::Read(uint8_t* buffer, size_t bufferLength, int32_t offset, int32_t count) {
  if (!buffer) throw engine::HostError("Lz4DecoderStream.Read: argument \"buffer\" is null");
  if (offset < 0 || count < 0 || static_cast<size_t>(offset) + static_cast<size_t>(count) > bufferLength)
    throw engine::HostError("Lz4DecoderStream.Read: offset or count out of range");
  if (!input) throw engine::HostError("Lz4DecoderStream.Read: invalid operation, the stream is closed");

  uint8_t* const start = buffer + offset;
  uint8_t* const end = start + count;
  uint8_t* out = start;
  const uint8_t* const in = decodeBuffer.get();

  while (out < end) {
    switch (phase) {
      case DecodePhase::ReadToken: {
        // With the input buffer empty, whole sequences straight from the input stream's bytes.
        if (inBufPos == inBufEnd && input && inputLength > 0) {
          const std::span<const uint8_t> bytes = input->buffer();
          const int64_t at = input->position();
          if (at < static_cast<int64_t>(bytes.size())) {
            size_t stop = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(bytes.size()) - at, inputLength));
            size_t pos = 0;
            out = oneShot ? wholeSequences<true>(bytes.data() + at, pos, stop, start, out, end)
                          : wholeSequences<false>(bytes.data() + at, pos, stop, start, out, end);
            input->setPosition(at + static_cast<int64_t>(pos));
            inputLength -= static_cast<int64_t>(pos);
            if (out == end) goto done;
          }
        }
        // Whole sequences while the input buffer can be kept topped up; the phases take the rest.
        for (;;) {
          bool hungry;
          out = fastSequences(start, out, end, hungry);
          if (phase != DecodePhase::ReadToken || out == end || (inBufEnd - inBufPos >= FAST_INPUT && !hungry)) break;
          if (!refill()) break;
        }
        if (phase != DecodePhase::ReadToken) break;
        if (out == end) goto done;
        if (inBufPos == inBufEnd && !refill()) goto done;
        uint8_t token = in[inBufPos++];
        litLen = token >> 4;
        matLen = (token & 15) + 4;
        phase = litLen == 15 ? DecodePhase::ReadExLiteralLength : DecodePhase::CopyLiteral;
        break;
      }
      case DecodePhase::ReadExLiteralLength:
        for (;;) {
          if (inBufPos == inBufEnd && !refill()) goto done;
          uint8_t b = in[inBufPos++];
          litLen = addLength(litLen, b);
          if (b != 255) break;
        }
        phase = DecodePhase::CopyLiteral;
        break;
      case DecodePhase::CopyLiteral:
        while (litLen > 0) {
          int32_t room = static_cast<int32_t>(end - out);
          if (room == 0) goto done;
          int32_t avail = inBufEnd - inBufPos;
          if (avail > 0) {
            int32_t n = std::min({litLen, avail, room});
            copyExact(out, in + inBufPos, static_cast<size_t>(n));
            inBufPos += n;
            out += n;
            litLen -= n;
          } else if (litLen >= IN_BUF_SIZE) {  // long runs go straight to the caller
            size_t n = takeInput(out, static_cast<size_t>(std::min(litLen, room)));
            if (n == 0) goto done;
            out += n;
            litLen -= static_cast<int32_t>(n);
          } else if (!refill()) {
            goto done;
          }
        }
        phase = DecodePhase::ReadOffset;
        break;
      case DecodePhase::ReadOffset:
        while (inBufEnd - inBufPos < 2)
          if (!refill()) goto done;
        matDst = in[inBufPos] | (in[inBufPos + 1] << 8);
        inBufPos += 2;
        phase = matLen == 19 ? DecodePhase::ReadExMatchLength : DecodePhase::CopyMatch;
        break;
      case DecodePhase::ReadExMatchLength:
        for (;;) {
          if (inBufPos == inBufEnd && !refill()) goto done;
          uint8_t b = in[inBufPos++];
          matLen = addLength(matLen, b);
          if (b != 255) break;
        }
        phase = DecodePhase::CopyMatch;
        break;
      case DecodePhase::CopyMatch: {
        int32_t n = std::min(matLen, static_cast<int32_t>(end - out));
        copyMatch(start, out, n);
        matLen -= n;
        if (matLen > 0) goto done;
        phase = DecodePhase::ReadToken;
        break;
      }
    }
  }
done:
  if (!oneShot) keepHistory(start, static_cast<size_t>(out - start));
  return static_cast<int32_t>(out - start);
}

int32_t Lz4DecoderStream::ReadOnce(std::shared_ptr<engine::MemoryStream> input, int64_t inputLength, uint8_t* out,
                                   int32_t count) {
  Lz4DecoderStream decoder(std::move(input), inputLength);
  decoder.oneShot = true;
  static uint8_t none;
  int32_t produced = decoder.Read(count > 0 ? out : &none, static_cast<size_t>(count), 0, count);
  if (produced < count) std::memset(out + produced, 0, static_cast<size_t>(count - produced));
  return produced;
}
