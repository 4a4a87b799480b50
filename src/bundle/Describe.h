// Turns one object of a serialized file into a description dictionary by walking its class's type
// tree member by member and reading each primitive value from the object's bytes. Failures (a read
// past the end, a malformed tree) propagate to the caller as engine::HostError.
#pragma once
#include <span>

#include "bundle/APD.h"
#include "bundle/ClassMember.h"
#include "bundle/DescriptionDictionary.h"
#include "bundle/EndianBinaryReader.h"

class Describe {
 public:
  // Fills dic from the object; an object whose class has no type tree leaves it empty.
  static void collect(APD& asset, DescriptionDictionary& dic);
  // Reads the values of members from the reader's position into parent.
  static void ReadClassStruct(DescriptionDictionary& parent, std::span<ClassMember> members,
                              EndianBinaryReader& a_Stream);
  // The element members of the array member at index: those after its "size" member that nest
  // deeper than level.
  static std::span<ClassMember> ReadArray(std::span<ClassMember> members, int level, int index);
  // Marks the first member from index on whose level is level or less: it is read after an alignment.
  static void SetAlignBefore(std::span<ClassMember> members, int level, int index);
};
