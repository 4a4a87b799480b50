#include "platform/script/Print.h"

#include <cstddef>
#include <string>
#include <string_view>

#include <lua.hpp>

#include "platform/engine/HostError.h"
#include "platform/engine/Log.h"
#include "platform/script/FfiCall.h"
#include "platform/script/FfiChunk.h"

namespace script {
namespace {

// Written in Lua, with the line handed over through the FFI: a loop that prints compiles whole,
// where a call of a C function would break its trace at every line. While the global tostring is
// the library's own, a string goes as it stands, as the stock interpreter's print does.
const char LUA_SOURCE[] = R"lua(
local ffi, line = ...
local write = ffi.cast("bool (*)(const char*, size_t)", line)
local stock, select, type, concat, error = tostring, select, type, table.concat, error
local function text(v)
  if type(v) == "string" and tostring == stock then return v end
  local s = tostring(v)
  if type(s) == "number" then return stock(s) end
  if type(s) ~= "string" then error("'tostring' must return a string to 'print'", 0) end
  return s
end
return function(...)
  local n = select("#", ...)
  local s
  if n == 1 then
    s = text((...))
  elseif n == 0 then
    s = ""
  else
    local parts = {...}
    for i = 1, n do parts[i] = text(parts[i]) end
    s = concat(parts, "\t", 1, n)
  end
  if not write(s, #s) then error("print: the log could not take the line", 0) end
end
)lua";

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
  runFfiChunk(L, LUA_SOURCE, sizeof LUA_SOURCE - 1, "print", reinterpret_cast<void*>(&writeLine), 1);
  lua_setglobal(L, "print");
}

}  // namespace script
