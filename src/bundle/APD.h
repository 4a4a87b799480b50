// One object entry of a serialized file's object table: where the object's bytes lie, its type-tree
// key and object kind, and the name a reader found for it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

class AF;

struct APD {
  int64_t m_PathID = 0;
  uint32_t Offset = 0;  // absolute, within the inner file
  int32_t Size = 0;
  int32_t Type1 = 0;    // key into AF::ClassStructures
  uint16_t Type2 = 0;   // object kind
  int32_t fullSize = 0; // Size plus texture data stored outside the file
  AF* sourceFile = nullptr;  // the file that owns this entry
  std::optional<std::string> Text;
};
