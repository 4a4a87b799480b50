// Misc.INFO: the decode result record handed to decode callbacks: the texture's size, its bytes
// (block-decoder output or the raw image bytes), its format code and the description dictionaries
// collected by the job. Scripts may also make one of their own.
#pragma once
#include <cstdint>
#include <vector>

#include "bundle/DescriptionDictionary.h"
#include "platform/engine/Bytes.h"

class MiscINFO {
 public:
  int32_t a = 0;  // width
  int32_t b = 0;  // height
  engine::Bytes bytes;
  int32_t textureFormat = 0;
  std::vector<DescriptionDictionary> list;
  // Bumped whenever list is replaced: scripts get one table per list, made on first access.
  uint32_t listGeneration = 0;
  // Lists replaced in any record: while it stands still, a script's last read of a record's list is
  // still good, which lets that read be answered without calling into the host.
  static inline uint32_t listsReplaced = 0;
  void listReplaced() {
    ++listGeneration;
    ++listsReplaced;
  }
  bool flag = false;  // bytes are block-decoder output
};
