#include "platform/script/Print.h"

#include <cstddef>
#include <string>
#include <string_view>

#include <lua.hpp>

#include "platform/engine/HostError.h"
#include "platform/engine/Log.h"
#include "platform/script/FfiCall.h"
#include "platform/script/FfiChunk.h"
#include "platform/script/Print.lua.h"

namespace script {
namespace {

// Written in Lua, with the line handed over through the FFI: a loop that prints compiles whole,
// where a call of a C function would break its trace at every line. While the global tostring is
// the library's own, a string goes as it stands, as the stock interpreter's print does.
// The Lua side: Print.lua.

// Called through the FFI, so it must neither throw nor call back into Lua (the log's subscribers
// do not).
bool writeLine(const char* text, size_t length) noexcept {
  FfiCallScope ffiCall;
  try {
    engine::Log::info(std::string_view(text, length));
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

void installPrint(lua_State* L) {
  runFfiChunk(L, luasource::Print.data(), luasource::Print.size(), "print", reinterpret_cast<void*>(&writeLine), 1);
  lua_setglobal(L, "print");
}

}  // namespace script
