#include "boot/LuaBehaviour.h"

#include <exception>

#include "platform/engine/FastPathHits.h"
#include "platform/engine/Log.h"
#include "platform/script/ComponentCall.h"
#include "platform/script/FrameCall.h"
#include "platform/script/Runtime.h"
#include "platform/script/ScriptHost.h"

namespace {

[[gnu::cold]] void logMomentError(const char* moment, const std::string& message) {
  engine::Log::error(std::string("[LuaBehaviour] ") + moment + ": " + message);
}

}  // namespace

// Held apart, the late and fixed moments have no callback until their first assignment.
LuaBehaviour::LuaBehaviour() {
  setWorkIn(LateUpdatePass, false);
  setWorkIn(FixedUpdatePass, false);
}

LuaBehaviour::~LuaBehaviour() {
  if (dispatch_) dispatch_->remove(slot_);
}

LuaBehaviour::LuaBehaviour(std::vector<ValueData> setUp, std::string path) : LuaBehaviour() {
  Values shared;
  shared.reserve(setUp.size());
  for (ValueData& v : setUp) shared.push_back(std::make_shared<ValueData>(std::move(v)));
  setValues(std::move(shared));
  setLuaPath(std::move(path));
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

LuaBehaviour::Seldom& LuaBehaviour::seldom() {
  if (!seldom_) seldom_ = std::make_unique<Seldom>(*this);
  return *seldom_;
}

const LuaBehaviour::Action& LuaBehaviour::frameAction(Pass pass) const {
  static const Action unset;
  if (pass == UpdatePass) return onUpdate;
  return seldom_ ? lateOrFixed(*seldom_, pass).get() : unset;
}

void LuaBehaviour::setFrameAction(Pass pass, Action action) {
  if (pass == UpdatePass) {
    onUpdate = std::move(action);
  } else if (action || seldom_) {
    lateOrFixed(seldom(), pass) = std::move(action);
  }
}

const LuaBehaviour::Action& LuaBehaviour::moment(Moment m) const {
  static const Action unset;
  return seldom_ ? seldom_->moments[m] : unset;
}

void LuaBehaviour::setMoment(Moment m, Action action) {
  if (action || seldom_) seldom().moments[m] = std::move(action);
}

const LuaBehaviour::Values& LuaBehaviour::values() const {
  static const Values none;
  return seldom_ ? seldom_->values : none;
}
void LuaBehaviour::setValues(Values values) {
  if (!values.empty() || seldom_) seldom().values = std::move(values);
}

const std::string& LuaBehaviour::luaPath() const {
  static const std::string none;
  return seldom_ ? seldom_->luaPath : none;
}
void LuaBehaviour::setLuaPath(std::string path) {
  if (!path.empty() || seldom_) seldom().luaPath = std::move(path);
}

// The runtime's loop takes the behaviour when the frame first lists it with a runtime running.
engine::PassBatch* LuaBehaviour::passBatch(uint32_t& slot) {
  if (!dispatch_) {
    dispatch_ = script::FrameDispatch::current();
    if (!dispatch_) return nullptr;
    slot_ = dispatch_->add(*this);
    calledChanged();
  }
  slot = slot_;
  return dispatch_;
}

void LuaBehaviour::frameCallsChanged() {
  if (dispatch_) dispatch_->changed(slot_);
}

void LuaBehaviour::calledChanged() {
  if (dispatch_) dispatch_->setCalled(slot_, enabledNow_ && startedNow_);
}

void LuaBehaviour::frameError(const char* moment, const std::string& message) { logMomentError(moment, message); }

void LuaBehaviour::leftDispatch() {
  dispatch_ = nullptr;
  slot_ = 0;
}

// Most moments of most components have no callback: the test comes first.
void LuaBehaviour::invoke(const Action& action, const char* moment) {
  if (action) script::callWithTable(action, component, moment, &logMomentError);
}
// Inline in each moment, where its name and the report are constants.
[[gnu::always_inline]] inline void LuaBehaviour::invoke(FrameAction& action, const char* moment) {
  if (action.action_) ++engine::fastPathHits.frameCallsOneByOne;
  script::callEveryFrame(action.action_, action.plan_, component, moment, &logMomentError);
}
void LuaBehaviour::invoke(Moment m, const char* name) {
  if (seldom_) invoke(seldom_->moments[m], name);
}

void LuaBehaviour::start() {
  startedNow_ = true;
  calledChanged();
  invoke(OnStart, "onStart");
}
void LuaBehaviour::update() { invoke(onUpdate, "onUpdate"); }
void LuaBehaviour::lateUpdate() {
  if (seldom_) invoke(seldom_->onLateUpdate, "onLateUpdate");
}
void LuaBehaviour::fixedUpdate() {
  if (seldom_) invoke(seldom_->onFixedUpdate, "onFixedUpdate");
}
void LuaBehaviour::whenEnabled() {
  enabledNow_ = true;
  calledChanged();
  invoke(OnEnable, "onEnable");
}

// At shutdown the client component may be gone before us: then no script code runs.
void LuaBehaviour::whenDisabled() {
  enabledNow_ = false;
  calledChanged();
  if (script::ScriptHost::running()) invoke(OnDisable, "onDisable");
}

void LuaBehaviour::whenDestroyed() {
  if (dispatch_) {
    dispatch_->remove(slot_);
    leftDispatch();
  }
  if (script::ScriptHost::running()) invoke(OnDestroy, "onDestroy");
  // Drops our share only: the same table may also be the self of a callback.
  component.reset();
}
