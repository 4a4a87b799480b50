// Input layout of the value-reader fuzz target, shared with the seed generator. The first bytes
// describe a type tree, so that the fuzzer reaches deep and odd trees without first getting a whole
// serialized file right; the object's bytes follow:
//   byte 0         bit 0: little-endian
//   byte 1         member count n
//   n x 3 bytes    per member: level + 1, type (index into memberTypes), flags (bit 0: the align
//                  flag, bits 4-7: name, index into memberNames)
//   the rest       the object's bytes
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "bundle/ClassMember.h"
#include "platform/engine/Bytes.h"

namespace fuzz_input {

inline constexpr std::array<std::string_view, 28> memberTypes = {
    "SInt8", "UInt8", "short", "SInt16", "UInt16", "unsigned short", "int", "SInt32", "UInt32", "unsigned int",
    "Type*", "long long", "SInt64", "UInt64", "unsigned long long", "float", "double", "bool",
    "string", "Array", "TypelessData", "char", "vector", "map", "pair", "Holder", "Vector3", "Base"};
// Few names, so that members collide and replace each other's values.
inline constexpr std::array<std::string_view, 16> memberNames = {
    "m_Name", "m_Value", "m_Items", "m_Scale", "data", "size", "Array", "Base",
    "first", "second", "m_Data", "x", "y", "z", "m_Children", "m_Flags"};

struct DescribeInput {
  bool littleEndian = false;
  std::vector<ClassMember> members;
  engine::ByteBuffer object;
};

template <size_t N>
uint8_t indexOf(const std::array<std::string_view, N>& table, std::string_view name) {
  return static_cast<uint8_t>(std::find(table.begin(), table.end(), name) - table.begin()) % N;
}

inline DescribeInput parseDescribe(const uint8_t* data, size_t size) {
  DescribeInput in;
  if (size < 2) return in;
  in.littleEndian = data[0] & 1;
  size_t count = std::min<size_t>(data[1], (size - 2) / 3);
  const uint8_t* p = data + 2;
  for (size_t i = 0; i < count; ++i, p += 3) {
    ClassMember m;
    m.Level = p[0] - 1;
    m.Type = memberTypes[p[1] % memberTypes.size()];
    m.Flag = (p[2] & 1) ? ClassMember::ALIGN_FLAG : 0;
    m.Name = memberNames[p[2] >> 4];
    in.members.push_back(std::move(m));
  }
  in.object.assign(p, data + size);
  return in;
}

// The inverse, for seeds; a type or name missing from the tables is written as its first entry.
inline engine::ByteBuffer writeDescribe(const DescribeInput& in) {
  engine::ByteBuffer out = {static_cast<uint8_t>(in.littleEndian ? 1 : 0), static_cast<uint8_t>(in.members.size())};
  for (const ClassMember& m : in.members) {
    out.push_back(static_cast<uint8_t>(m.Level + 1));
    out.push_back(indexOf(memberTypes, m.Type));
    out.push_back(static_cast<uint8_t>((indexOf(memberNames, m.Name) << 4) | ((m.Flag & ClassMember::ALIGN_FLAG) ? 1 : 0)));
  }
  out.insert(out.end(), in.object.begin(), in.object.end());
  return out;
}

}  // namespace fuzz_input
