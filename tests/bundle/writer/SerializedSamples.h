// Test-only sample serialized files and helpers to open and read them, shared by the serialized-file,
// value reader and texture suites and the readers' fuzz targets.
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "SerializedWriter.h"
#include "bundle/AF.h"
#include "bundle/Describe.h"
#include "bundle/T2D.h"
#include "platform/engine/HostError.h"

namespace bundle_writer {

// Reads every object the way the decode job does: textures (kind 28) through the texture record,
// the rest through the value reader. An object that fails with a HostError is skipped.
inline void readObjects(AF& af) {
  for (APD& entry : af.preloadTable) {
    try {
      if (entry.Type2 == 28) {
        T2D texture(entry, true);
      } else {
        DescriptionDictionary dic;
        Describe::collect(entry, dic);
      }
    } catch (const engine::HostError&) {
    }
  }
}

inline std::unique_ptr<AF> openSerialized(const engine::ByteBuffer& bytes, const std::string& name = "archive/CAB-1") {
  return std::make_unique<AF>(name, EndianBinaryReader(bytes));
}

// Key of a name in the shared-string table, for writing shared references.
inline std::optional<uint16_t> sharedKey(const std::string& name) {
  for (const auto& [key, text] : AF::baseStrings)
    if (text == name) return static_cast<uint16_t>(key);
  return std::nullopt;
}

// A class with a name, a number and a list of numbers:
//   m_Name (string, aligned), m_Value (int), m_Items (vector of int, aligned), m_Scale (float)
inline SerializedClass holderClass(int32_t classId = 114) {
  SerializedClass cls;
  cls.classId = classId;
  cls.root = member("Holder", "Base", 0,
                    {stringMember("m_Name"), member("int", "m_Value"),
                     arrayMember("m_Items", member("int", "data"), 0, kAlignFlag), member("float", "m_Scale")});
  return cls;
}

// The texture class (id 28); the texture reader needs no type tree, so `members` may stay empty.
inline SerializedClass textureClass(std::vector<TreeNode> members = {}) {
  SerializedClass cls;
  cls.classId = 28;
  cls.root = member("Texture", "Base", 0, std::move(members));
  return cls;
}

inline engine::ByteBuffer holderBytes(bool little, const std::string& name, int32_t value,
                                      std::initializer_list<int32_t> items, float scale) {
  ObjectBytes out(little);
  out.str(name).i32(value).i32(static_cast<int32_t>(items.size()));
  for (int32_t item : items) out.i32(item);
  out.align4().num(scale);
  return out.bytes();
}

}  // namespace bundle_writer
