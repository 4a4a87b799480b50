// Test-only sample assets for the loaders above the readers: text assets (kind 49: m_Name and
// m_Script), a named object of kind 213 with its type tree, a raw (not block-compressed) texture of
// the 2017 layout, and a format-6 bundle holding them.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "Container.h"
#include "SerializedSamples.h"

namespace bundle_writer {

struct SampleText {
  std::string name;
  std::string script;  // any bytes
};

inline SerializedClass textAssetClass() {
  SerializedClass cls;
  cls.classId = 49;
  cls.root = member("TextAsset", "Base", 0, {stringMember("m_Name"), stringMember("m_Script")});
  return cls;
}

inline engine::ByteBuffer textAssetBytes(const SampleText& text, bool little = true) {
  ObjectBytes out(little);
  out.str(text.name).str(text.script);
  return out.bytes();
}

// A texture record as the 2017 engines write it: name, size, format, mips, flags, settings, lightmap
// and colour space, then the image bytes inline.
inline engine::ByteBuffer rawTextureBytes(const std::string& name, int32_t width, int32_t height, int32_t format,
                                          const engine::ByteBuffer& pixels) {
  ObjectBytes b;
  b.str(name).i32(width).i32(height).i32(static_cast<int32_t>(pixels.size())).i32(format);
  b.i32(1).boolean(false).boolean(false).align4();
  b.i32(1).i32(2).i32(3).i32(4).num(0.5f).i32(5).i32(-1).i32(-1).i32(6).i32(8);
  b.i32(static_cast<int32_t>(pixels.size())).raw(pixels);
  return b.bytes();
}

// One generation-17 little-endian file of these text assets, path ids from 1.
inline SerializedFile textAssetFile(const std::vector<SampleText>& texts) {
  SerializedFile file;
  file.classes = {textAssetClass()};
  int64_t pathId = 1;
  for (const SampleText& text : texts) {
    SerializedObject object;
    object.pathId = pathId++;
    object.data = textAssetBytes(text);
    file.objects.push_back(object);
  }
  return file;
}

// A file with one kind-213 object named `name` and, after it, a texture of format 4 (RGBA, 4 bytes
// per pixel) whose pixels are `pixels`.
inline SerializedFile decodeSampleFile(const std::string& name, int32_t width, int32_t height,
                                       const engine::ByteBuffer& pixels) {
  SerializedFile file;
  file.classes = {holderClass(213), textureClass()};
  SerializedObject holder;
  holder.pathId = 1;
  holder.data = holderBytes(true, name, 7, {1, 2, 3}, 0.25f);
  SerializedObject image;
  image.pathId = 2;
  image.classIndex = 1;
  image.data = rawTextureBytes(name + "_tex", width, height, 4, pixels);
  file.objects = {holder, image};
  return file;
}

// A format-6 LZ4 bundle of serialized files named "CAB-<n>".
inline engine::ByteBuffer sampleBundle(const std::vector<SerializedFile>& files) {
  std::vector<InnerFile> inner;
  for (const SerializedFile& file : files)
    inner.push_back({"CAB-" + std::to_string(inner.size() + 1), writeSerialized(file)});
  return writeFormat6(inner);
}

inline std::string asString(const engine::ByteBuffer& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace bundle_writer
