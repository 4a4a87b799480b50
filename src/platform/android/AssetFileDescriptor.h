// A platform descriptor of one file stored uncompressed inside an archive (a package asset or an
// expansion file entry): its length, and close.
#pragma once
#include <cstdint>

namespace android {

class AssetFileDescriptor {
 public:
  static constexpr int64_t UNKNOWN_LENGTH = -1;

  explicit AssetFileDescriptor(int64_t length) : length_(length) {}
  int64_t getLength() const { return length_; }
  void close() { closed_ = true; }
  bool closed() const { return closed_; }

 private:
  int64_t length_;
  bool closed_ = false;
};

}  // namespace android
