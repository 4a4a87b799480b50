// One entry of a serialized file's reference list: the file itself comes first, then every file it
// refers to by name.
#pragma once
#include <cstdint>
#include <string>

struct QuarnShared {
  int32_t Index = -1;
  std::string aName;
  std::string fileName;
};
