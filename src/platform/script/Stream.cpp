#include "platform/script/Stream.h"

#include <string>

#include "platform/engine/HostError.h"

namespace script {

void Stream::refuse(const char* what) const { throw engine::HostError(std::string(what) + refusal()); }

void Stream::checkRange(std::span<const uint8_t> buffer, int32_t offset, int32_t count) {
  if (offset < 0 || count < 0 || uint64_t(offset) + uint64_t(count) > buffer.size())
    throw engine::HostError("offset " + std::to_string(offset) + " and count " + std::to_string(count) +
                            " out of range of a buffer of " + std::to_string(buffer.size()) + " bytes");
}

}  // namespace script
