// Test-only writer of serialized asset files, laid out field by field from the file formats of
// generations 6 to 9 and 14 to 17: header, version and platform, type trees in the old (nested
// nodes with inline names) and the new layout (flat nodes, local or shared-string names), the object
// table, the reference list and the objects' bytes.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ContainerBytes.h"
#include "platform/engine/Bytes.h"

namespace bundle_writer {

constexpr int32_t kAlignFlag = 0x4000;

struct TreeNode {
  std::string type;
  std::string name;
  int32_t size = -1;
  int32_t flags = 0;
  std::vector<TreeNode> children;
};

TreeNode member(const std::string& type, const std::string& name, int32_t flags = 0,
                std::vector<TreeNode> children = {});
// A "string" member with its own Array, size and data members.
TreeNode stringMember(const std::string& name, int32_t flags = kAlignFlag);
// A container member holding an "Array" of elements (the element node is renamed "data").
TreeNode arrayMember(const std::string& name, TreeNode element, int32_t arrayFlags = 0,
                     int32_t containerFlags = 0, const std::string& containerType = "vector");

struct SerializedClass {
  int32_t classId = 114;
  int16_t scriptIndex = -1;       // generation 16 and later
  bool zeroHashMarker = false;    // generation 16 and later: the word after the script index is 0
  TreeNode root;                  // the class's own node; its children are the members
};

struct SerializedObject {
  int64_t pathId = 1;
  int32_t classIndex = 0;              // into SerializedFile::classes
  std::optional<int32_t> type1;        // before generation 16: the type key written (default class id)
  std::optional<uint16_t> kind;        // before generation 16: the kind written (default class id)
  engine::ByteBuffer data;
  std::optional<uint32_t> rawOffset;   // offset written instead of the object's place after the data offset
};

struct SerializedReference {
  std::string aName;
  std::string fileName;
};

struct SerializedFile {
  int32_t generation = 17;
  std::optional<std::string> version = "2017.4.3f1";  // not written for generation 6
  int32_t platform = 13;
  bool littleEndian = true;  // generations 6 and 7 are always little-endian
  bool typeTrees = true;     // generation 14 and later
  std::vector<SerializedClass> classes;
  std::vector<SerializedObject> objects;
  std::vector<SerializedReference> references;
  std::optional<uint32_t> dataOffset;  // written instead of the real one
  // Names written as shared-string references (new layout) when this gives their key.
  std::function<std::optional<uint16_t>(const std::string&)> sharedName;
};

struct SerializedLayout {
  engine::ByteBuffer bytes;
  size_t metadataStart = 0;  // where the reader starts on the metadata (after the 16-byte header)
  size_t metadataEnd = 0;
  std::vector<size_t> objectStarts;  // absolute positions of the objects' bytes
};

SerializedLayout layoutSerialized(const SerializedFile& file);
inline engine::ByteBuffer writeSerialized(const SerializedFile& file) { return layoutSerialized(file).bytes; }

// An object's bytes in the file's byte order. Objects are placed at multiples of 8, so aligning
// within the object aligns within the file.
class ObjectBytes {
 public:
  explicit ObjectBytes(bool littleEndian = true) : out_(!littleEndian) {}
  template <class T>
  ObjectBytes& num(T value) {
    out_.num(value);
    return *this;
  }
  ObjectBytes& i32(int32_t v) { return num(v); }
  ObjectBytes& u8(uint8_t v) { return num(v); }
  ObjectBytes& boolean(bool v) { return num<uint8_t>(v ? 1 : 0); }
  ObjectBytes& align4() {
    while (out_.out.size() % 4) out_.out.push_back(0);
    return *this;
  }
  // A 32-bit length, the bytes, then alignment to 4.
  ObjectBytes& str(const std::string& s) {
    i32(static_cast<int32_t>(s.size()));
    out_.out.insert(out_.out.end(), s.begin(), s.end());
    return align4();
  }
  ObjectBytes& raw(const engine::ByteBuffer& b) {
    out_.bytes(b);
    return *this;
  }
  size_t size() const { return out_.size(); }
  const engine::ByteBuffer& bytes() const { return out_.out; }

 private:
  ContainerBytes out_;
};

}  // namespace bundle_writer
