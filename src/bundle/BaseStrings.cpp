/*
 * Builds the key map from running offsets: "SInt8" 0, "UInt8" 6, "short" 12.
 */
#include "bundle/BaseStrings.h"

std::map<int32_t, std::string> BaseStrings::table() {
  std::map<int32_t, std::string> keys;
  int32_t offset = 0;
  for (auto name : names) {
    keys.emplace(offset, std::string(name));
    offset += static_cast<int32_t>(name.size()) + 1;
  }
  return keys;
}
