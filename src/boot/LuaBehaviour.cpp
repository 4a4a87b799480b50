#include "boot/LuaBehaviour.h"

#include <exception>

#include "platform/engine/Log.h"
#include "platform/script/ComponentCall.h"
#include "platform/script/Runtime.h"
#include "platform/script/ScriptHost.h"

namespace {

[[gnu::cold]] void logMomentError(const char* moment, const std::string& message) {
  engine::Log::error(std::string("[LuaBehaviour] ") + moment + ": " + message);
}

}  // namespace

LuaBehaviour::LuaBehaviour(std::vector<ValueData> setUp, std::string path) : luaPath(std::move(path)) {
  values.reserve(setUp.size());
  for (ValueData& v : setUp) values.push_back(std::make_shared<ValueData>(std::move(v)));
}

void LuaBehaviour::awake() {
  // Created before the runtime started, or scripts without "bind": the component stays inert.
  if (bindKnownAbsent) return;
  script::Runtime* runtime = script::Runtime::main();
  if (!runtime) return;
  script::FunctionRef bind = runtime->findFunction("bind");
  if (!bind) return;
  try {
    script::callWithComponent(bind, *this);
  } catch (const std::exception& e) {
    engine::Log::error(std::string("[LuaBehaviour] bind: ") + e.what());
  }
}

const LuaBehaviour::Action& LuaBehaviour::moment(Moment m) const {
  static const Action unset;
  return moments_ ? (*moments_)[m] : unset;
}

void LuaBehaviour::setMoment(Moment m, Action action) {
  if (!moments_) {
    if (!action) return;
    moments_ = std::make_unique<std::array<Action, MomentCount>>();
  }
  (*moments_)[m] = std::move(action);
}

// Most moments of most components have no callback: the test comes first.
void LuaBehaviour::invoke(const Action& action, const char* moment) {
  if (action) script::callWithTable(action, component, moment, &logMomentError);
}
void LuaBehaviour::invoke(Moment m, const char* name) {
  if (moments_) invoke((*moments_)[m], name);
}

void LuaBehaviour::start() { invoke(OnStart, "onStart"); }
void LuaBehaviour::update() { invoke(onUpdate, "onUpdate"); }
void LuaBehaviour::lateUpdate() { invoke(onLateUpdate, "onLateUpdate"); }
void LuaBehaviour::fixedUpdate() { invoke(onFixedUpdate, "onFixedUpdate"); }
void LuaBehaviour::whenEnabled() { invoke(OnEnable, "onEnable"); }

// At shutdown the client component may be gone before us: then no script code runs.
void LuaBehaviour::whenDisabled() {
  if (script::ScriptHost::running()) invoke(OnDisable, "onDisable");
}

void LuaBehaviour::whenDestroyed() {
  if (script::ScriptHost::running()) invoke(OnDestroy, "onDestroy");
  // Drops our share only: the same table may also be the self of a callback.
  component.reset();
}
