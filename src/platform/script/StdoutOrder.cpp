#include "platform/script/StdoutOrder.h"

#include "platform/script/FfiCall.h"
#include "platform/script/FfiChunk.h"

namespace script {
namespace {

BeforeStandardOutput beforeHook = nullptr;
void* beforeContext = nullptr;

// The write goes on whatever the hook met: losing the order beats losing the script's output.
void beforeStandardOutput() noexcept {
  FfiCallScope ffiCall;
  if (!beforeHook) return;
  try {
    beforeHook(beforeContext);
  } catch (...) {
  }
}

// In Lua, with the hook called through the FFI, so that a loop writing to a file stays compiled.
// Only writes to standard output wait for the hook.
const char LUA_SOURCE[] = R"lua(
local ffi, hook = ...
local before = ffi.cast("void (*)(void)", hook)
local stdout, output, write = io.stdout, io.output, io.write
io.write = function(...)
  if output() == stdout then before() end
  return write(...)
end
local methods = getmetatable(stdout).__index
local fileWrite = methods.write
methods.write = function(file, ...)
  if file == stdout then before() end
  return fileWrite(file, ...)
end
)lua";

}  // namespace

void setBeforeStandardOutput(BeforeStandardOutput hook, void* context) {
  beforeHook = hook;
  beforeContext = context;
}

void installStandardOutputOrder(lua_State* L) {
  runFfiChunk(L, LUA_SOURCE, sizeof LUA_SOURCE - 1, "io.write", reinterpret_cast<void*>(&beforeStandardOutput), 0);
}

}  // namespace script
