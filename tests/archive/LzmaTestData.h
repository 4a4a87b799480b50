// Inputs shared by the archive tests: Lua-like text, bytes with little redundancy, a captured log.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/engine/Bytes.h"
#include "platform/engine/Log.h"

namespace archive_test {

// Whole lines are added until size is reached, then the last one is cut, so the text can end
// mid-line and size 0 gives an empty buffer. For i = 700 the line is `local value87 =
// helper.call("name700", 900)`.
inline engine::ByteBuffer luaText(size_t size) {
  engine::ByteBuffer out;
  for (int i = 0; out.size() < size; ++i) {
    std::string line = "local value" + std::to_string(i % 613) + " = helper.call(\"name" + std::to_string(i) +
                       "\", " + std::to_string(i * 7 % 1000) + ")\n";
    out.insert(out.end(), line.begin(), line.end());
  }
  out.resize(size);
  return out;
}

inline engine::ByteBuffer noise(size_t size, uint32_t seed = 12345) {
  engine::ByteBuffer out(size);
  for (auto& b : out) {
    // Unsigned arithmetic wraps at 32 bits, so one seed gives the same bytes on every run.
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>(seed >> 24);
  }
  return out;
}

// Collects the engine log while alive.
class LogCapture {
 public:
  LogCapture() {
    // The callback keeps this, so the destructor has to unsubscribe before lines_ and mutex_ are
    // gone.
    token_ = engine::Log::subscribe([this](engine::LogLevel, std::string_view message, std::string_view) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(message);
    });
  }
  ~LogCapture() { engine::Log::unsubscribe(token_); }
  bool contains(const std::string& text) const {
    std::lock_guard lock(mutex_);
    for (auto& line : lines_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  int token_;
  // Mutable so that the const contains() can lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace archive_test
