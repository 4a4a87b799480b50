// The calls a script-driven component makes: each life-cycle moment calls its callback with the
// component's bound table, and a script function is called with the component itself. Lua-free, so
// that the component's logic file can make them. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "platform/script/CallbackTypes.h"
#include "platform/script/Ref.h"
#include "platform/script/TypeInfo.h"

namespace engine {
class Component;
}

namespace script {

// Where a moment's script error goes: moments run for every component in every frame, so an error
// is reported, not thrown, and ends only that call.
using CallErrorReport = void (*)(const char* moment, const std::string& message);

// What a call of a callback of one script entry without self reads, copied aside from its wrapper:
// kept beside a component that calls every frame, the call reaches neither the wrapper nor its claim,
// which scenes of many components would miss in cache. Good while no reference was released since it
// was made. Small, as every such component holds one per per-frame moment. Rule: a plan names a
// registry slot that a release may give to another value, so it is called only while madeAt is
// Ref::releases(); calls without one are counted (FastPathHits.h), and a test fails when frames stop
// using their plans.
struct TableCallPlan {
  lua_State* L = nullptr;  // null: any other callback, called through the callback
  int function = 0;
  uint32_t madeAt = 0;  // Ref::releases() when made; 0: not made
};

// Calls action(table). A callback of one script entry, the common case, is called through the
// wrapper call protocol in one step; any other goes through the callback. No copies: the callback
// holds its own entries while it runs, and the caller keeps the table's holder alive through the call.
// An error carries its traceback when the call is made outside any script (Call.h).
void callWithTable(const TableEventAction& action, const SoleTableRef& table, const char* moment,
                   CallErrorReport report);
// The same through plan, made again when stale; nothing when action is unset. Whoever holds the plan
// resets it when action changes.
void callWithTable(const TableEventAction& action, TableCallPlan& plan, const SoleTableRef& table,
                   const char* moment, CallErrorReport report);

// Calls fn(component), the component shown as its class T; a script error throws HostError with the
// script's message and traceback.
void callWithComponent(const FunctionRef& fn, const TypeInfo* type, engine::Component* component, void* typed);
template <class T>
void callWithComponent(const FunctionRef& fn, T& component) {
  callWithComponent(fn, typeOf<T>(), &component, &component);
}

}  // namespace script
