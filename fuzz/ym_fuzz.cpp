// Fuzz target: YmCustomMessage.Read of any text. The first byte chooses the input: 0 takes the rest as
// the text itself (the Base64 decoder), anything else encodes the rest first (the record reader).
// A record read in full must come back unchanged through Write and Read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "extras/Base64.h"
#include "extras/YmCustomMessage.h"
#include "platform/engine/HostError.h"

namespace {
bool sameFields(const YmCustomMessage& a, const YmCustomMessage& b) {
  return a.chatChannel == b.chatChannel && a.accountId == b.accountId && a.sendName == b.sendName &&
         a.vipLv == b.vipLv && a.guildName == b.guildName && a.teamId == b.teamId;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::string text = data[0] == 0 ? std::string(reinterpret_cast<const char*>(data + 1), size - 1)
                                  : Base64::encode(data + 1, size - 1);
  YmCustomMessage message;
  try {
    message.Read(text);
  } catch (const engine::HostError&) {
    if (data[0] != 0) std::abort();  // our own encoding is never invalid
    return 0;
  }
  if (message.errorState) return 0;
  YmCustomMessage again;
  again.Read(message.Write());
  if (again.errorState || !sameFields(message, again)) std::abort();
  return 0;
}
