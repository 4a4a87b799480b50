/*
 * Moves a stream and an index over a flat member list in step: collect places the stream at the
 * object, and ReadClassStruct picks a branch by type name, reads the value and steps over the
 * members it used up. Arrays recurse on a subspan of the same list, so marks made by
 * SetAlignBefore at any depth land in the class's own tree. leastBytes makes the same index steps
 * without reading, to bound array counts; a change to how a branch steps belongs in both.
 */
#include "bundle/Describe.h"

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "bundle/AF.h"
#include "platform/engine/HostError.h"

namespace {

struct Primitive {
  int size;
  DescriptionValue::Data (*read)(EndianBinaryReader&);
};

template <auto Method>
DescriptionValue::Data readWith(EndianBinaryReader& r) {
  using T = std::invoke_result_t<decltype(Method), EndianBinaryReader&, const char*>;
  // Naming the alternative keeps the method's exact return type, with no conversion to another
  // number type.
  return DescriptionValue::Data(std::in_place_type<T>, (r.*Method)("value"));
}

template <auto Method>
Primitive primitive() {
  using T = std::invoke_result_t<decltype(Method), EndianBinaryReader&, const char*>;
  // The size is that of the method's return type, not the tree's Size field; leastBytes uses it.
  return {static_cast<int>(sizeof(T)), &readWith<Method>};
}

const Primitive* primitiveFor(const std::string& type) {
  // Built on the first call and never changed, so the returned pointers stay valid. The
  // string_view keys point at literals.
  static const std::unordered_map<std::string_view, Primitive> table = {
      {"SInt8", primitive<&EndianBinaryReader::ReadSByte>()},
      {"UInt8", primitive<&EndianBinaryReader::ReadByte>()},
      {"short", primitive<&EndianBinaryReader::ReadInt16>()},
      {"SInt16", primitive<&EndianBinaryReader::ReadInt16>()},
      {"UInt16", primitive<&EndianBinaryReader::ReadUInt16>()},
      {"unsigned short", primitive<&EndianBinaryReader::ReadUInt16>()},
      {"int", primitive<&EndianBinaryReader::ReadInt32>()},
      {"SInt32", primitive<&EndianBinaryReader::ReadInt32>()},
      {"UInt32", primitive<&EndianBinaryReader::ReadUInt32>()},
      {"unsigned int", primitive<&EndianBinaryReader::ReadUInt32>()},
      {"Type*", primitive<&EndianBinaryReader::ReadUInt32>()},
      {"long long", primitive<&EndianBinaryReader::ReadInt64>()},
      {"SInt64", primitive<&EndianBinaryReader::ReadInt64>()},
      {"UInt64", primitive<&EndianBinaryReader::ReadUInt64>()},
      {"unsigned long long", primitive<&EndianBinaryReader::ReadUInt64>()},
      {"float", primitive<&EndianBinaryReader::ReadSingle>()},
      {"double", primitive<&EndianBinaryReader::ReadDouble>()},
      {"bool", primitive<&EndianBinaryReader::ReadBoolean>()},
  };
  auto it = table.find(type);
  return it == table.end() ? nullptr : &it->second;
}

bool aligned(const ClassMember& m) { return (m.Flag & ClassMember::ALIGN_FLAG) != 0; }

// Bytes that one pass over members certainly reads, stepping over members the way ReadClassStruct
// does. Structures read nothing themselves.
int64_t leastBytes(std::span<ClassMember> members) {
  int64_t total = 0;
  size_t i = 0;
  while (i < members.size()) {
    const ClassMember& m = members[i];
    if (const Primitive* p = primitiveFor(m.Type)) {
      total += p->size;
      i += 1;
    } else if (m.Type == "string") {
      // Just the length field counts, as the text may be empty. The 4 steps are the string and its
      // Array, size and data members.
      total += 4;
      i += 4;
    } else if (m.Type == "Array") {
      total += 4;
      // The elements are stepped over but add no bytes, since an inner array may be empty. The 2
      // are the Array and its size member.
      i += Describe::ReadArray(members, m.Level, static_cast<int>(i)).size() + 2;
    } else if (m.Type == "TypelessData") {
      total += 4;
      i += 3;
    } else {
      // A structure's own members come next in the list and are counted in their turn.
      i += 1;
    }
  }
  return total;
}

// How many element passes to run for an element count read from the data. Counts the remaining
// bytes cannot hold are refused; elements that read nothing give the same result after one pass.
int64_t elementPasses(const EndianBinaryReader& r, std::span<ClassMember> elements, int32_t count) {
  if (count <= 0) return 0;
  int64_t least = leastBytes(elements);
  // With nothing to read, no byte check could limit the count, and a huge one would only spin.
  if (least == 0) return 1;
  // The product is made in 64 bits: 1,000,000,000 elements of 12 bytes would overflow 32.
  r.Require(int64_t{count} * least, "array size");
  return count;
}

}  // namespace

void Describe::collect(APD& asset, DescriptionDictionary& dic) {
  AF& file = *asset.sourceFile;
  file.a_Stream.Position(asset.Offset);
  auto it = file.ClassStructures.find(asset.Type1);
  if (it != file.ClassStructures.end()) ReadClassStruct(dic, it->second.members, file.a_Stream);
}

void Describe::ReadClassStruct(DescriptionDictionary& parent, std::span<ClassMember> members,
                               EndianBinaryReader& a_Stream) {
  EndianBinaryReader& r = a_Stream;
  size_t i = 0;
  int32_t previousLevel = -1;
  DescriptionDictionary* target = &parent;
  std::shared_ptr<DescriptionDictionary> held;  // keeps the structure being filled alive
  while (i < members.size()) {
    ClassMember& m = members[i];
    // For levels 0, 1, 0 the third member is written to parent again. The target moves before held
    // lets go of the structure.
    if (m.Level < previousLevel) {
      target = &parent;
      held.reset();
    }
    // A mark lies ahead of the structure that set it, so the first object of the class already
    // honours it.
    if (m.alignBefore) r.AlignStream(4);
    previousLevel = m.Level;
    bool align = aligned(m);

    if (const Primitive* p = primitiveFor(m.Type)) {
      target->set(m.Name, {m.Type, p->read(r)});
      if (align) r.AlignStream(4);
      i += 1;
    } else if (m.Type == "string") {
      target->set(m.Name, {m.Type, r.ReadAlignedString(r.ReadInt32("string length"))});
      i += 3;  // the string's own Array, size and data members
      if (align) r.AlignStream(4);
      i += 1;
    } else if (m.Type == "Array") {
      // The member before an Array is its container, whose align flag counts too. At index 0 there
      // is none to look at.
      if (i == 0) throw engine::HostError("Describe: array member " + m.Name + " has no container member");
      bool containerAligned = aligned(members[i - 1]);
      auto array = std::make_shared<DescriptionDictionary>();
      target->set(m.Name, {m.Type, array});
      int32_t count = r.ReadInt32("array size");
      std::span<ClassMember> elements = ReadArray(members, m.Level, static_cast<int>(i));
      // Every element writes into the same dictionary: the last element's values remain.
      for (int64_t pass = elementPasses(r, elements, count); pass > 0; --pass) ReadClassStruct(*array, elements, r);
      // Steps over the size member and the elements: an Array at 1 with two element members goes
      // to 4, then to 5 below.
      i += elements.size() + 1;
      if (align || containerAligned) r.AlignStream(4);
      i += 1;
    } else if (m.Type == "TypelessData") {
      int32_t length = r.ReadInt32("data length");
      // The length is checked before the position moves. The bytes are passed over and the
      // dictionary gets no entry for them.
      r.Require(length, "typeless data");
      r.Position(r.Position() + length);
      i += 2;
      if (align) r.AlignStream(4);
      i += 1;
    } else {
      // A structure aligns after its own members, before the next member at its level or above.
      if (align) SetAlignBefore(members, m.Level, static_cast<int>(i + 1));
      // No recursion here: the following members fill the new dictionary in this same loop until
      // the level drops.
      auto structure = std::make_shared<DescriptionDictionary>();
      target->set(m.Name, {m.Type, structure});
      target = structure.get();
      held = std::move(structure);
      i += 1;
    }
  }
}

std::span<ClassMember> Describe::ReadArray(std::span<ClassMember> members, int level, int index) {
  // Skips the Array and its size member; the min gives an empty span when the tree ends early. For
  // an Array at index 1, level 1, followed by levels 2, 2, 3, 1, the result is indices 3 and 4.
  size_t first = std::min(members.size(), static_cast<size_t>(index) + 2);
  size_t last = first;
  while (last < members.size() && members[last].Level > level) ++last;
  return members.subspan(first, last - first);
}

void Describe::SetAlignBefore(std::span<ClassMember> members, int level, int index) {
  // If no such member follows within the span, nothing is marked.
  for (size_t j = static_cast<size_t>(std::max(index, 0)); j < members.size(); ++j) {
    if (members[j].Level <= level) {
      members[j].alignBefore = true;
      return;
    }
  }
}
