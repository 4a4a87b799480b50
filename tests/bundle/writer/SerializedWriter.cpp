/*
 * Turns a SerializedFile description into file bytes. layoutSerialized fills separate buffers for
 * the object data, the head of the metadata and the rest of it, then joins them behind a 16-byte
 * header. The generation decides the order: up to 8 the data comes before the metadata, from 9 on
 * after it, so object offsets are first written as zeros and patched later. writeOldClass and
 * writeNewClass write the type trees that member, stringMember and arrayMember help to build.
 * Overrides in the description go into the file unchecked, while the returned layout keeps
 * reporting the real places.
 */
#include "SerializedWriter.h"

#include <stdexcept>

namespace bundle_writer {

namespace {

// base is the number of file bytes that come before this buffer, so the alignment holds in the
// file and not just in the buffer. With base 35 and 2 bytes written, position 37 gets three zeros
// to reach 40.
void pad(ContainerBytes& out, size_t alignment, size_t base = 0) {
  while ((base + out.size()) % alignment) out.u8(0);
}

void hash16(ContainerBytes& out, uint8_t fill) {
  for (int i = 0; i < 16; ++i) out.u8(fill);
}

// Writes a parent before its children, with the child count just ahead of them; the nesting can be
// read back from these counts alone.
void writeOldNode(ContainerBytes& out, const TreeNode& node) {
  out.text(node.type).text(node.name).i32(node.size).i32(0).i32(0).i32(0).i32(node.flags);
  out.i32(static_cast<int32_t>(node.children.size()));
  for (const TreeNode& child : node.children) writeOldNode(out, child);
}

// After the class id the bytes are the ones writeOldNode would give for the root.
void writeOldClass(ContainerBytes& out, const SerializedClass& cls) {
  out.i32(cls.classId).text(cls.root.type).text(cls.root.name);
  out.i32(cls.root.size).i32(0).i32(0).i32(0).i32(cls.root.flags);
  out.i32(static_cast<int32_t>(cls.root.children.size()));
  for (const TreeNode& child : cls.root.children) writeOldNode(out, child);
}

// Points into the caller's tree, which must outlive the list and stay unchanged meanwhile.
struct FlatNode {
  const TreeNode* node;
  int depth;
};

// Lists parents before children, so order and depth together keep the nesting: a string member
// below the root gives depths 1, 2 (Array), 3 (size) and 3 (data).
void flatten(const TreeNode& node, int depth, std::vector<FlatNode>& out) {
  out.push_back({&node, depth});
  for (const TreeNode& child : node.children) flatten(child, depth + 1, out);
}

void writeNewClass(ContainerBytes& out, const SerializedFile& file, const SerializedClass& cls) {
  out.i32(cls.classId);
  int32_t key = cls.classId;
  if (file.generation >= 16) {
    out.u8(0).i16(cls.scriptIndex);
    // A script index of 0 or more replaces the class id as key, and its complement is always
    // negative: 0 gives -1, 3 gives -4. That is what brings in the script hash below.
    if (cls.scriptIndex >= 0) key = ~static_cast<int32_t>(cls.scriptIndex);
    if (cls.zeroHashMarker) {
      // The zero word and the 12 bytes make up 16 zero bytes ahead of the hashes.
      out.i32(0);
      for (int i = 0; i < 12; ++i) out.u8(0);
    }
    if (key < 0) hash16(out, 0xAB);  // script hash
  } else if (cls.classId < 0) {
    hash16(out, 0xAB);
  }
  hash16(out, 0xCD);  // type hash; its first word is not zero
  // Without trees the class ends at its hash, with no node or string counts; the flag byte at the
  // start of the metadata tells the reader so.
  if (!file.typeTrees) return;

  std::vector<FlatNode> nodes;
  flatten(cls.root, 0, nodes);
  // Kept apart because the node count and the string size come first in the file, and the latter
  // is known only after the last name.
  ContainerBytes nodeBytes(!file.littleEndian);
  std::string strings;  // grows as the nodes refer to names
  // Appends 4 bytes as two 16-bit halves, the position or key first and the marker second, in
  // either byte order. Starting with Holder, Base and string, the local positions are 0, 7 and 12,
  // each name counting its terminating zero.
  auto ref = [&](const std::string& name) {
    if (file.sharedName) {
      if (auto key = file.sharedName(name)) {
        nodeBytes.u16(*key).u16(0x8000);
        return;
      }
    }
    // Searching with the zero included finds whole endings only: a name may share the tail of a
    // longer one, but never stops in the middle of it.
    size_t at = strings.find(name + '\0');
    if (at == std::string::npos) {
      at = strings.size();
      strings += name;
      strings += '\0';
    }
    // The position has just 16 bits, so a larger one throws instead of being cut to a wrong name.
    if (at > 0xFFFF) throw std::runtime_error("string buffer too large");
    nodeBytes.u16(static_cast<uint16_t>(at)).u16(0);
  };
  for (size_t i = 0; i < nodes.size(); ++i) {
    const TreeNode& node = *nodes[i].node;
    // A node takes 24 bytes. Depth is stored in one byte, so trees must stay below 256 levels.
    nodeBytes.u16(1).u8(static_cast<uint8_t>(nodes[i].depth)).u8(node.type == "Array" ? 1 : 0);
    ref(node.type);
    ref(node.name);
    nodeBytes.i32(node.size).i32(static_cast<int32_t>(i)).i32(node.flags);
  }
  out.i32(static_cast<int32_t>(nodes.size())).i32(static_cast<int32_t>(strings.size()));
  out.bytes(nodeBytes.out);
  out.out.insert(out.out.end(), strings.begin(), strings.end());
}

}  // namespace

TreeNode member(const std::string& type, const std::string& name, int32_t flags, std::vector<TreeNode> children) {
  TreeNode node;
  node.type = type;
  node.name = name;
  node.flags = flags;
  node.children = std::move(children);
  return node;
}

// The flags parameter affects the outer node alone; the inner Array carries the align flag in any
// case.
TreeNode stringMember(const std::string& name, int32_t flags) {
  return member("string", name, flags,
                {member("Array", "Array", kAlignFlag, {member("int", "size"), member("char", "data")})});
}

TreeNode arrayMember(const std::string& name, TreeNode element, int32_t arrayFlags, int32_t containerFlags,
                     const std::string& containerType) {
  element.name = "data";
  return member(containerType, name, containerFlags,
                {member("Array", "Array", arrayFlags, {member("int", "size"), std::move(element)})});
}

// Throws std::out_of_range before generation 16 when an object's classIndex is not in classes;
// from 16 on the index is written as given.
SerializedLayout layoutSerialized(const SerializedFile& file) {
  const int gen = file.generation;
  const bool little = file.littleEndian || gen <= 7;
  const bool metadataAtEnd = gen <= 8;

  // Object data: each object at a multiple of 8 from the data offset (itself a multiple of 16).
  ContainerBytes data(!little);
  // Counted from the start of the object data, since the data offset may not be known yet.
  std::vector<size_t> relative;
  for (const SerializedObject& object : file.objects) {
    pad(data, 8);
    relative.push_back(data.size());
    data.bytes(object.data);
  }

  // The metadata is laid out from its absolute start, so that alignments land where the reader
  // expects them: directly after the header for generation 9 on, after the object data before.
  const size_t headerSize = 16;
  const size_t dataOffsetEarly = headerSize;  // generations 6 to 8: data right after the header
  const size_t metaStart = metadataAtEnd ? dataOffsetEarly + data.size() : headerSize;

  // Big-endian up to the platform, which is written in the file's order so that a little-endian
  // file shows as a platform code of 256 or more.
  ContainerBytes head(true);
  head.u8(little ? 0 : 1);
  if (!metadataAtEnd) head.u8(0).u8(0).u8(0);
  // An empty optional leaves the field out altogether, without even a terminating zero.
  if (gen >= 7 && file.version) head.text(*file.version);
  if (gen >= 8) {
    ContainerBytes platform(!little);
    platform.i32(file.platform);
    head.bytes(platform.out);
  }
  ContainerBytes meta(!little);
  if (gen >= 14) meta.u8(file.typeTrees ? 1 : 0);
  meta.i32(static_cast<int32_t>(file.classes.size()));
  for (const SerializedClass& cls : file.classes) {
    if (gen >= 14)
      writeNewClass(meta, file, cls);
    else
      writeOldClass(meta, cls);
  }
  if (gen >= 7 && gen <= 13) meta.i32(0);

  size_t dataOffset = metadataAtEnd ? dataOffsetEarly : 0;  // known for 9+ only after the metadata
  std::vector<size_t> offsetFields;
  meta.i32(static_cast<int32_t>(file.objects.size()));
  for (size_t i = 0; i < file.objects.size(); ++i) {
    const SerializedObject& object = file.objects[i];
    // meta follows head in the file, so both the metadata start and the head's length count
    // towards the alignment.
    if (gen >= 14) pad(meta, 4, metaStart + head.size());
    if (gen >= 14)
      meta.i64(object.pathId);
    else
      meta.i32(static_cast<int32_t>(object.pathId));
    // Remembers where the offset goes, which patch fills in once the layout is settled.
    offsetFields.push_back(meta.size());
    meta.u32(0);
    meta.i32(static_cast<int32_t>(object.data.size()));
    if (gen >= 16) {
      meta.i32(object.classIndex);
    } else {
      int32_t classId = file.classes.at(static_cast<size_t>(object.classIndex)).classId;
      meta.i32(object.type1.value_or(classId));
      meta.u16(object.kind.value_or(static_cast<uint16_t>(classId)));
      meta.u16(0);
    }
    if (gen == 15) meta.u8(0);
  }
  if (gen >= 14) meta.i32(0);  // script references
  meta.i32(static_cast<int32_t>(file.references.size()));
  for (const SerializedReference& reference : file.references) {
    meta.text(reference.aName);
    hash16(meta, 0x11);
    meta.i32(0);
    meta.text(reference.fileName);
  }

  size_t metadataSize = head.size() + meta.size();
  size_t metaEnd = metaStart + metadataSize;
  // Rounds up to a multiple of 16: 35 becomes 48, and 48 stays 48.
  if (!metadataAtEnd) dataOffset = (metaEnd + 15) / 16 * 16;
  for (size_t i = 0; i < file.objects.size(); ++i) {
    uint32_t offset = file.objects[i].rawOffset.value_or(static_cast<uint32_t>(relative[i]));
    // Has to happen before meta is copied into out. It overwrites 4 bytes in place, so the sizes
    // computed above still hold.
    meta.patch(offsetFields[i], offset);
  }

  size_t total = metadataAtEnd ? metaEnd : dataOffset + data.size();
  ContainerBytes out(true);
  // Four big-endian words, matching headerSize, whatever byte order the rest of the file uses.
  out.i32(static_cast<int32_t>(metadataSize)).i32(static_cast<int32_t>(total)).i32(gen);
  out.u32(file.dataOffset.value_or(static_cast<uint32_t>(dataOffset)));
  if (metadataAtEnd) out.bytes(data.out);
  out.bytes(head.out).bytes(meta.out);
  if (!metadataAtEnd) {
    // Brings out to the computed dataOffset, even when the header states an overridden one.
    pad(out, 16);
    out.bytes(data.out);
  }

  SerializedLayout layout;
  layout.bytes = std::move(out.out);
  layout.metadataStart = metaStart;
  layout.metadataEnd = metaEnd;
  // Uses the computed offsets, so a test that writes a false rawOffset or dataOffset can still
  // find the object bytes.
  for (size_t r : relative) layout.objectStarts.push_back(dataOffset + r);
  return layout;
}

}  // namespace bundle_writer
