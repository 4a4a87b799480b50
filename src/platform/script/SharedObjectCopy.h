// A shared object that came inside the game's package, copied to a file the dynamic loader can open:
// DIR/<content hash>-<size>.so. The name comes from the bytes alone, so no entry name of the package
// can lead outside DIR; a copy is written under a temporary name and renamed when whole, so a reader
// never maps a half-written file; a copy already there is used only when its bytes are the same.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace script {

// The path of the copy; throws engine::HostError when DIR cannot be made or the copy written.
std::string copySharedObject(const std::string& dir, const uint8_t* bytes, size_t size);

}  // namespace script
