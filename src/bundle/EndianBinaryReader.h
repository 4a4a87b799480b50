// Binary reader over an in-memory stream: numbers in either byte order (switchable while reading),
// NUL-terminated and length-prefixed UTF-8 text, and stream alignment. A fixed-size read that runs out
// of bytes throws engine::HostError "EndianBinaryReader: unexpected end of data reading <field> at <pos>".
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "bundle/EndianType.h"
#include "platform/engine/Bytes.h"
#include "platform/engine/MemoryStream.h"

class EndianBinaryReader {
 public:
  // The reader shares the stream; its position is the stream's position.
  explicit EndianBinaryReader(std::shared_ptr<engine::MemoryStream> stream, EndianType endian = EndianType::BigEndian);
  // Convenience: a reader over a private stream holding these bytes.
  explicit EndianBinaryReader(engine::ByteBuffer bytes, EndianType endian = EndianType::BigEndian);

  EndianType endian;

  int64_t Position() const { return stream_->position(); }
  void Position(int64_t position) { stream_->setPosition(position); }
  int64_t Length() const { return stream_->length(); }
  // Bytes between the position and the end (0 when the position is past the end).
  int64_t Remaining() const;
  const std::shared_ptr<engine::MemoryStream>& BaseStream() const { return stream_; }

  // `what` names the field in the error message; callers may pass their own field name.
  uint8_t ReadByte(const char* what = "Byte");
  int8_t ReadSByte(const char* what = "SByte");
  bool ReadBoolean(const char* what = "Boolean");
  int16_t ReadInt16(const char* what = "Int16");
  uint16_t ReadUInt16(const char* what = "UInt16");
  int32_t ReadInt32(const char* what = "Int32");
  uint32_t ReadUInt32(const char* what = "UInt32");
  int64_t ReadInt64(const char* what = "Int64");
  uint64_t ReadUInt64(const char* what = "UInt64");
  float ReadSingle(const char* what = "Single");
  double ReadDouble(const char* what = "Double");

  // Up to count bytes: fewer when the stream ends first (never fails for count >= 0).
  engine::ByteBuffer ReadBytes(int64_t count);
  // Exactly count bytes, or an error naming `what` (checked before anything is allocated).
  engine::ByteBuffer ReadBytesExact(int64_t count, const char* what = "bytes");
  // Copies exactly count bytes into out, or fails without reading.
  void ReadInto(uint8_t* out, int64_t count, const char* what = "bytes");

  // Advances the position to the next multiple of alignment (counted from the stream's start).
  void AlignStream(int alignment);
  // length bytes of UTF-8 then alignment to 4, when 1 <= length < bytes left; else "" and no read.
  std::string ReadAlignedString(int length);
  // Bytes up to a zero byte (consumed) or the end of the stream.
  std::string ReadStringToNull();

  // Fails when fewer than count bytes remain: for lengths and counts read from the data, before
  // anything is allocated or looped over. count may be an element count times its least size.
  void Require(int64_t count, const char* what) const;
  // The error every short read throws.
  [[noreturn]] void Fail(const char* what) const;

 private:
  template <class T>
  T readNumber(const char* what);

  std::shared_ptr<engine::MemoryStream> stream_;
  uint8_t a16[2] = {};
  uint8_t a32[4] = {};
  uint8_t a64[8] = {};
};
