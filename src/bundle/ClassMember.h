// One member of a class's type tree: its nesting depth, type and field names, stored size and flags.
// The value reader marks members that must be preceded by an alignment (alignBefore); the mark stays
// on the shared tree, so it applies to every later object of the class.
#pragma once
#include <cstdint>
#include <string>

struct ClassMember {
  static constexpr int32_t ALIGN_FLAG = 0x4000;

  int32_t Level = 0;  // 0 for members directly below the class
  std::string Type;
  std::string Name;
  int32_t Size = 0;
  int32_t Flag = 0;
  bool alignBefore = false;
};
