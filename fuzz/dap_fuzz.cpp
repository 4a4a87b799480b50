// Fuzz target: the debugger's message framing over what a client sends. The first byte sets the size
// of the pieces the input arrives in (as a socket splits it); every body handed out must be whole and
// within the limit, and after a framing error nothing more comes out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "debug/MessageFraming.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = 1 + data[0] % 64;
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  debug::MessageReader reader;
  size_t handedOut = 0;
  for (size_t at = 0; at < input.size(); at += piece) {
    reader.feed(input.substr(at, piece));
    while (auto body = reader.next()) {
      if (body->size() > debug::MessageReader::MAX_BODY || !reader.error().empty()) std::abort();
      handedOut += body->size();
    }
  }
  if (handedOut > input.size()) std::abort();
  return 0;
}
