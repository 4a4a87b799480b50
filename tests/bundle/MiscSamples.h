// Test-only bundles for the decode job runner, made by the bundle writer: files of named objects,
// kind-213 holders and textures in any format, and a helper that runs one job to its hand-back.
#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bundle/Misc.h"
#include "writer/SampleAssets.h"

namespace misc_samples {
using namespace bundle_writer;

struct Piece {
  uint16_t classId;
  engine::ByteBuffer data;
  std::optional<uint32_t> rawOffset = std::nullopt;  // an offset written instead of the object's own
};

// A named object of a kind that carries only its name (and a number after it).
inline Piece named(uint16_t kind, const std::string& name) {
  ObjectBytes out;
  out.str(name).i32(99);
  return {kind, out.bytes()};
}
// An object of kind 213 with the holder's type tree.
inline Piece described(const std::string& name, int32_t value) {
  return {213, holderBytes(true, name, value, {1, 2, 3}, 0.25f)};
}
inline Piece texture(const std::string& name, int32_t width, int32_t height, int32_t format,
                     const engine::ByteBuffer& image) {
  return {28, rawTextureBytes(name, width, height, format, image)};
}

// One generation-17 file: a class per kind, the objects in the order given.
inline SerializedFile fileOf(const std::vector<Piece>& pieces) {
  SerializedFile file;
  for (const Piece& piece : pieces) {
    int32_t index = -1;
    for (size_t c = 0; c < file.classes.size(); ++c)
      if (file.classes[c].classId == piece.classId) index = static_cast<int32_t>(c);
    if (index < 0) {
      SerializedClass cls = piece.classId == 213 ? holderClass(213) : SerializedClass{};
      cls.classId = piece.classId;
      if (piece.classId != 213) cls.root = member("Thing", "Base", 0, {stringMember("m_Name"), member("int", "m_Value")});
      index = static_cast<int32_t>(file.classes.size());
      file.classes.push_back(cls);
    }
    SerializedObject object;
    object.pathId = static_cast<int64_t>(file.objects.size()) + 1;
    object.classIndex = index;
    object.data = piece.data;
    object.rawOffset = piece.rawOffset;
    file.objects.push_back(object);
  }
  return file;
}

inline engine::Bytes bundleOf(const std::vector<std::vector<Piece>>& files) {
  std::vector<SerializedFile> serialized;
  for (const auto& pieces : files) serialized.push_back(fileOf(pieces));
  return std::make_shared<engine::FixedBuffer>(sampleBundle(serialized));
}

inline engine::ByteBuffer pattern(size_t n, uint8_t seed = 1) {
  engine::ByteBuffer out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(seed + i * 7);
  return out;
}

// What a decode callback received, copied at the call (the record is reused by the next job).
struct Decoded {
  bool called = false;
  std::optional<std::string> error;
  std::string tag;
  bool record = false;
  MiscINFO info;
};

// Hands back until done() holds (on this thread, as the per-frame routine would); false on time-out.
inline bool handBackUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Misc::handBack();
  }
  return true;
}

// Starts a decode job through start (given the completion) and runs it to its hand-back.
inline Decoded decode(const std::function<bool(Misc::Complete)>& start) {
  Decoded out;
  bool accepted = start([&out](const std::optional<std::string>& error, const std::string& tag,
                               std::shared_ptr<MiscINFO> info) {
    out.called = true;
    out.error = error;
    out.tag = tag;
    out.record = info != nullptr;
    if (info) out.info = *info;
  });
  if (accepted) handBackUntil([&] { return out.called; });
  return out;
}

inline Decoded decodeBytes(const engine::Bytes& bundle, int32_t num = 4, bool flag = false,
                           const std::optional<std::string>& output = std::nullopt) {
  return decode([&](Misc::Complete complete) { return Misc::readBuffer(bundle, "tag", output, flag, num, complete); });
}

}  // namespace misc_samples
