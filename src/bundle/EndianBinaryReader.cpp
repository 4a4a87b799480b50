/*
 * Decodes numbers, text and raw bytes from a shared in-memory stream, whose position is the only
 * cursor. Number reads go through readNumber to ReadInto, which checks the count with Require,
 * copies and then advances, so a short read throws with the position unmoved. Aligned and
 * NUL-terminated strings look at the stream's buffer directly and move the position themselves.
 * Anything else that holds the stream and moves its position also moves this reader.
 */
#include "bundle/EndianBinaryReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/engine/HostError.h"

EndianBinaryReader::EndianBinaryReader(std::shared_ptr<engine::MemoryStream> stream, EndianType endian)
    : endian(endian), stream_(std::move(stream)) {
  if (!stream_) throw engine::HostError("EndianBinaryReader: no stream");
}

EndianBinaryReader::EndianBinaryReader(engine::ByteBuffer bytes, EndianType endian)
    : EndianBinaryReader(std::make_shared<engine::MemoryStream>(std::move(bytes)), endian) {}

// A position past the end gives 0 instead of a negative count, so Require then rejects any count
// above 0 and ReadBytes returns an empty buffer.
int64_t EndianBinaryReader::Remaining() const { return std::max<int64_t>(0, Length() - Position()); }

void EndianBinaryReader::Fail(const char* what) const {
  throw engine::HostError(std::string("EndianBinaryReader: unexpected end of data reading ") + what + " at " +
                          std::to_string(Position()));
}

void EndianBinaryReader::Require(int64_t count, const char* what) const {
  // The negative test comes first because a negative count would otherwise pass the comparison and
  // turn into a huge size_t in ReadInto.
  if (count < 0 || count > Remaining()) Fail(what);
}

void EndianBinaryReader::ReadInto(uint8_t* out, int64_t count, const char* what) {
  Require(count, what);
  if (count == 0) return;
  std::memcpy(out, stream_->buffer().data() + Position(), static_cast<size_t>(count));
  Position(Position() + count);
}

template <class T>
T EndianBinaryReader::readNumber(const char* what) {
  static_assert(sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);
  uint8_t* scratch = sizeof(T) == 2 ? a16 : sizeof(T) == 4 ? a32 : a64;
  ReadInto(scratch, sizeof(T), what);
  // The bytes end up least significant first, which matches a little-endian host. Big-endian 00 00
  // 01 02 becomes 02 01 00 00 and reads as 258.
  if (endian == EndianType::BigEndian) std::reverse(scratch, scratch + sizeof(T));
  T value;
  std::memcpy(&value, scratch, sizeof(T));
  return value;
}

uint8_t EndianBinaryReader::ReadByte(const char* what) {
  uint8_t b;
  ReadInto(&b, 1, what);
  return b;
}
int8_t EndianBinaryReader::ReadSByte(const char* what) { return static_cast<int8_t>(ReadByte(what)); }
bool EndianBinaryReader::ReadBoolean(const char* what) { return ReadByte(what) != 0; }
int16_t EndianBinaryReader::ReadInt16(const char* what) { return readNumber<int16_t>(what); }
uint16_t EndianBinaryReader::ReadUInt16(const char* what) { return readNumber<uint16_t>(what); }
int32_t EndianBinaryReader::ReadInt32(const char* what) { return readNumber<int32_t>(what); }
uint32_t EndianBinaryReader::ReadUInt32(const char* what) { return readNumber<uint32_t>(what); }
int64_t EndianBinaryReader::ReadInt64(const char* what) { return readNumber<int64_t>(what); }
uint64_t EndianBinaryReader::ReadUInt64(const char* what) { return readNumber<uint64_t>(what); }
float EndianBinaryReader::ReadSingle(const char* what) { return readNumber<float>(what); }
double EndianBinaryReader::ReadDouble(const char* what) { return readNumber<double>(what); }

engine::ByteBuffer EndianBinaryReader::ReadBytes(int64_t count) {
  // Clamping before the allocation bounds the buffer by the data present: asking for 10 bytes with
  // 3 left gives 3, and a negative count gives none.
  engine::ByteBuffer out(static_cast<size_t>(std::clamp<int64_t>(count, 0, Remaining())));
  ReadInto(out.data(), static_cast<int64_t>(out.size()), "bytes");
  return out;
}

engine::ByteBuffer EndianBinaryReader::ReadBytesExact(int64_t count, const char* what) {
  Require(count, what);
  engine::ByteBuffer out(static_cast<size_t>(count));
  ReadInto(out.data(), count, what);
  return out;
}

void EndianBinaryReader::AlignStream(int alignment) {
  if (alignment <= 0) return;
  int64_t r = Position() % alignment;
  // At position 13 with alignment 4, r is 1 and the position moves 3 to 16; an aligned position
  // stays put.
  if (r != 0) Position(Position() + (alignment - r));
}

std::string EndianBinaryReader::ReadAlignedString(int length) {
  if (length < 1 || Length() - Position() <= length) return {};
  std::string text(reinterpret_cast<const char*>(stream_->buffer().data() + Position()), static_cast<size_t>(length));
  Position(Position() + length);
  AlignStream(4);
  return text;
}

std::string EndianBinaryReader::ReadStringToNull() {
  int64_t left = Remaining();
  if (left == 0) return {};
  const char* start = reinterpret_cast<const char*>(stream_->buffer().data() + Position());
  const void* nul = std::memchr(start, 0, static_cast<size_t>(left));
  size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - start) : static_cast<size_t>(left);
  std::string text(start, n);
  // The terminator is skipped but not returned: "ab", zero, "c" yields "ab" and advances 3.
  // Without a zero byte the position stops at the end.
  Position(Position() + static_cast<int64_t>(n) + (nul ? 1 : 0));
  return text;
}
