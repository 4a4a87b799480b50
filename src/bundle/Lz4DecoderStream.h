// A read-only stream that decodes one LZ4 block (the published block format, no frame header) from an
// input stream, in as many Read calls as the caller likes. Input is not validated: decoding never
// touches memory outside its buffers, and a match reaching before the first output byte copies the
// (zero-filled) history window, which is what bundles made by lenient writers rely on.
#pragma once
#include <cstdint>
#include <limits>
#include <memory>

#include "platform/engine/Bytes.h"
#include "platform/engine/MemoryStream.h"

class Lz4DecoderStream {
 public:
  enum class DecodePhase : int32_t { ReadToken = 0, ReadExLiteralLength, CopyLiteral, ReadOffset, ReadExMatchLength, CopyMatch };

  static constexpr int32_t WINDOW_SIZE = 65536;
  static constexpr int32_t IN_BUF_SIZE = 128;

  explicit Lz4DecoderStream(std::shared_ptr<engine::MemoryStream> input,
                            int64_t inputLength = std::numeric_limits<int64_t>::max());
  // A new input with cursors, lengths and phase as new; the window bytes stay.
  void Reset(std::shared_ptr<engine::MemoryStream> input, int64_t inputLength = std::numeric_limits<int64_t>::max());

  // Decodes until count bytes are written at buffer[offset..] or the input runs out; returns the
  // number written.
  int32_t Read(engine::ByteBuffer* buffer, int32_t offset, int32_t count);
  int32_t Read(uint8_t* buffer, size_t bufferLength, int32_t offset, int32_t count);
  // One Read of count bytes into out by a new stream that is dropped afterwards, with out taken as
  // zero-filled: bytes the input leaves untouched (a match onto itself, the rest after short input)
  // are written as zero. Nothing can reach back into the window later, so output is not kept there.
  static int32_t ReadOnce(std::shared_ptr<engine::MemoryStream> input, int64_t inputLength, uint8_t* out, int32_t count);
  void Close() { input = nullptr; }

  bool CanRead() const { return input != nullptr; }
  bool CanSeek() const { return false; }
  bool CanWrite() const { return false; }
  void Flush() {}
  // Not supported by a decoding stream; each throws.
  [[noreturn]] int64_t Length() const;
  [[noreturn]] int64_t Position() const;
  [[noreturn]] void Position(int64_t);
  [[noreturn]] int64_t Seek(int64_t, int);
  [[noreturn]] void SetLength(int64_t);
  [[noreturn]] void Write(const uint8_t*, int32_t, int32_t);

  int64_t inputLength = 0;
  std::shared_ptr<engine::MemoryStream> input;
  // Window (ring) then the input buffer; not zero-filled: window bytes never written read as zero.
  std::unique_ptr<uint8_t[]> decodeBuffer;
  int32_t decodeBufferPos = 0;
  int32_t inBufPos = WINDOW_SIZE, inBufEnd = WINDOW_SIZE;
  DecodePhase phase = DecodePhase::ReadToken;
  int32_t litLen = 0, matLen = 0, matDst = 0;

 private:
  // Window bytes written so far, from ring position 0 on (writes after a Reset start there again).
  int32_t windowFilled = 0;
  bool oneShot = false;  // ReadOnce

  // Keeps the unread input bytes and tops the input buffer up; false when nothing more came.
  bool refill();
  size_t takeInput(uint8_t* out, size_t count);
  // Complete sequences straight from the input stream's bytes, so that the input buffer is only
  // needed for sequences that stop mid-way; leaves the fields as they are. Wide (ReadOnce): copies may
  // run past a sequence's end inside the output.
  template <bool Wide>
  static uint8_t* wholeSequences(const uint8_t* in, size_t& pos, size_t stop, uint8_t* start, uint8_t* out, uint8_t* end);
  // Whole sequences from the input buffer; hungry: stopped because the buffer needs topping up.
  uint8_t* fastSequences(uint8_t* start, uint8_t* out, uint8_t* end, bool& hungry);
  void copyMatch(uint8_t* start, uint8_t*& out, int32_t n);
  void keepHistory(const uint8_t* start, size_t produced);
};
