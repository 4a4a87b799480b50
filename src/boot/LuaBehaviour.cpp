#include "boot/LuaBehaviour.h"

#include <exception>

#include "platform/engine/Log.h"
#include "platform/script/Runtime.h"
#include "platform/script/ScriptHost.h"

LuaBehaviour::LuaBehaviour(std::vector<ValueData> setUp, std::string path) : luaPath(std::move(path)) {
  values.reserve(setUp.size());
  for (ValueData& v : setUp) values.push_back(std::make_shared<ValueData>(std::move(v)));
}

void LuaBehaviour::awake() {
  // Created before the runtime started, or scripts without "bind": the component stays inert.
  script::Runtime* runtime = script::Runtime::main();
  if (!runtime) return;
  script::FunctionRef bind = runtime->getFunction("bind");
  if (bind) callWithSelf(bind);
}

void LuaBehaviour::start() { invoke(onStart, "onStart"); }
void LuaBehaviour::whenEnabled() { invoke(onEnable, "onEnable"); }

// At shutdown the client component may be gone before us: then no script code runs.
void LuaBehaviour::whenDisabled() {
  if (script::ScriptHost::running()) invoke(onDisable, "onDisable");
}

void LuaBehaviour::whenDestroyed() {
  if (script::ScriptHost::running()) invoke(onDestroy, "onDestroy");
  // Drops our share only: the same table may also be the self of a callback.
  component.reset();
}
