// The type tree of one class in a serialized file: the class key and its members in stream order
// (depth-first, each with its nesting level).
#pragma once
#include <cstdint>
#include <vector>

#include "bundle/ClassMember.h"

struct ClassStruct {
  int32_t ID = 0;
  std::vector<ClassMember> members;
};
