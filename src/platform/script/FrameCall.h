// The call through a plan (ComponentCall.h), inline: a component calling every frame makes it in
// its own moment, since in scenes of many components the frame is mostly these calls. Main thread only.
#pragma once
#include <lua.hpp>

#include "platform/engine/FastPathHits.h"
#include "platform/script/Call.h"
#include "platform/script/CallbackTrace.h"
#include "platform/script/ComponentCall.h"
#include "platform/script/RegistryTable.h"

namespace script {

// Reports the script error on top of the stack, taking it off.
[[gnu::cold]] void reportCallError(lua_State* L, const char* moment, CallErrorReport report);

// Calls the script function of a plan that is up to date.
[[gnu::always_inline]] inline void callPlanned(const TableCallPlan& plan, const SoleTableRef& table, const char* moment,
                                               CallErrorReport report) {
  lua_State* L = plan.L;
  // The script may drop the callback: the plan is not read once it runs.
  lua_rawgeti(L, LUA_REGISTRYINDEX, plan.function);
  pushReference(L, table.ref());
  // A profile's event per call is out of line: without one the call is as it was.
  const int handler = reportingHandler(L, 1);
  int status;
  if (engine::trace::on) [[unlikely]]
    status = tracedPcall(L, 1, 0, handler, plan.function, moment);
  else
    status = scriptPcall(L, 1, 0, handler);
  if (handler != 1) [[unlikely]]
    lua_remove(L, handler);
  if (status != 0) [[unlikely]]
    reportCallError(L, moment, report);
}

// callWithTable through plan: an up-to-date plan is called here, the rest out of line. Inlined where
// moment and report are constants, the call keeps little across the script's run.
[[gnu::always_inline]] inline void callEveryFrame(const TableEventAction& action, TableCallPlan& plan,
                                                  const SoleTableRef& table, const char* moment, CallErrorReport report) {
  if (plan.madeAt != Ref::releases() || !plan.L) [[unlikely]] {
    ++engine::fastPathHits.framePlanMisses;
    return callWithTable(action, plan, table, moment, report);
  }
  callPlanned(plan, table, moment, report);
}

}  // namespace script
