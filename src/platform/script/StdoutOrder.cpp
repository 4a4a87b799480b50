#include "platform/script/StdoutOrder.h"

#include "platform/script/FfiCall.h"
#include "platform/script/FfiChunk.h"
#include "platform/script/StdoutOrder.lua.h"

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


}  // namespace

void setBeforeStandardOutput(BeforeStandardOutput hook, void* context) {
  beforeHook = hook;
  beforeContext = context;
}

void installStandardOutputOrder(lua_State* L) {
  runFfiChunk(L, luasource::StdoutOrder.data(), luasource::StdoutOrder.size(), "io.write", reinterpret_cast<void*>(&beforeStandardOutput), 0);
}

}  // namespace script
