// The language library's abstract byte stream, which stream classes of the host derive from: reads
// into a byte array at an offset, a position and a length, and the operations a read-only,
// forward-only stream refuses (each throws engine::HostError and changes nothing).
#pragma once
#include <cstdint>

#include "platform/engine/Bytes.h"

namespace script {

enum class SeekOrigin : int32_t { Begin = 0, Current = 1, End = 2 };

class Stream {
 public:
  virtual ~Stream() = default;

  virtual bool CanRead() const = 0;
  virtual bool CanSeek() const { return false; }
  virtual bool CanWrite() const { return false; }
  virtual int64_t Length() const = 0;
  virtual int64_t Position() const = 0;
  virtual void setPosition(int64_t) { refuse("setting Position"); }
  // Up to count bytes into buffer at offset. Throws when [offset, offset + count) is not in buffer.
  virtual int32_t Read(std::span<uint8_t> buffer, int32_t offset, int32_t count) = 0;
  virtual int64_t Seek(int64_t, SeekOrigin) { refuse("Seek"); }
  virtual void SetLength(int64_t) { refuse("SetLength"); }
  virtual void Write(const engine::ByteBuffer&, int32_t, int32_t) { refuse("Write"); }
  virtual void Flush() { refuse("Flush"); }
  void Close() { Dispose(); }
  virtual void Dispose() {}

 protected:
  // Throws "<what>" followed by refusal().
  [[noreturn]] void refuse(const char* what) const;
  // How this stream words a refusal: " is not supported" by default.
  virtual const char* refusal() const { return " is not supported"; }
  static void checkRange(std::span<const uint8_t> buffer, int32_t offset, int32_t count);
};

}  // namespace script
