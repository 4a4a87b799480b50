// A reference from one object to another: the index into the file's reference list and the target's
// path id.
#pragma once
#include <cstdint>

struct PPtr {
  int32_t m_FileID = -1;
  int64_t m_PathID = 0;
};
