// Test-only sample contents for containers: deterministic bytes that compress like game assets
// (records of numbers, repeated names, padding and some noise), and plain random bytes.
#pragma once
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "platform/engine/Bytes.h"

namespace bundle_writer {

inline engine::ByteBuffer randomBytes(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  engine::ByteBuffer out(size);
  for (auto& b : out) b = static_cast<uint8_t>(rng());
  return out;
}

inline engine::ByteBuffer gameLikeData(size_t size, uint32_t seed) {
  static const char* const names[] = {"m_Name", "m_GameObject", "m_Enabled", "m_Script", "m_LocalPosition",
                                      "m_LocalRotation", "m_Children", "m_Father", "m_Texture", "m_Mesh",
                                      "Hero_Idle_01", "Bg_Forest", "ui_button_ok", "fx_spark"};
  std::mt19937 rng(seed);
  engine::ByteBuffer out;
  out.reserve(size + 256);
  auto put = [&](const void* p, size_t n) {
    auto b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  uint32_t id = 1000;
  while (out.size() < size) {
    switch (rng() % 5) {
      case 0:  // a transform-like record
        for (int i = 0; i < 10; ++i) {
          float v = static_cast<float>(rng() % 64) * 0.25f;
          put(&v, 4);
        }
        put(&++id, 4);
        break;
      case 1: {  // a name with its length, aligned
        const char* n = names[rng() % (sizeof(names) / sizeof(names[0]))];
        uint32_t len = static_cast<uint32_t>(std::strlen(n));
        put(&len, 4);
        put(n, len);
        out.resize((out.size() + 3) & ~size_t{3});
        break;
      }
      case 2:  // padding
        out.resize(out.size() + rng() % 48);
        break;
      case 3:  // pixels: short runs of a colour
        for (int i = 0, c = static_cast<int>(rng()); i < 16; ++i) {
          if (rng() % 4 == 0) c = static_cast<int>(rng());
          put(&c, 4);
        }
        break;
      default:  // noise
        for (int i = 0, n = static_cast<int>(rng() % 24); i < n; ++i) out.push_back(static_cast<uint8_t>(rng()));
    }
  }
  out.resize(size);
  return out;
}

}  // namespace bundle_writer
