#include "platform/script/ComponentCall.h"

#include <exception>

#include "platform/script/FrameCall.h"
#include "platform/script/WrapperCall.h"

namespace script {
namespace {

// Any callback other than one script entry, and one whose function was released (its wrapper
// reports that), goes through the callback.
[[gnu::noinline, gnu::cold]] void callThrough(const TableEventAction& action, const SoleTableRef& table,
                                              const char* moment, CallErrorReport report) {
  try {
    action(table.get());
  } catch (const std::exception& e) {
    report(moment, e.what());
  }
}

// A plan of a lone script entry without self whose function is live; else one that names none.
[[gnu::noinline]] TableCallPlan planOf(const TableEventAction& action) {
  TableCallPlan plan{.madeAt = Ref::releases()};
  const WrapperBase* w = action.loneWrapper();
  if (!w || w->callsWithSelf || w->luaFunction.ref() <= 0) return plan;
  plan.L = w->luaState;
  plan.function = w->luaFunction.ref();
  return plan;
}

}  // namespace

void reportCallError(lua_State* L, const char* moment, CallErrorReport report) { report(moment, takeCallError(L)); }

void callWithTable(const TableEventAction& action, const SoleTableRef& table, const char* moment,
                   CallErrorReport report) {
  const WrapperBase* w = action.loneWrapper();
  const bool withSelf = w && w->callsWithSelf;
  if (!w || !pushCallee(*w, withSelf)) [[unlikely]]
    return callThrough(action, table, moment, report);
  lua_State* L = w->luaState;
  table.push(L);
  // The script may drop the callback: nothing of it is read from here on.
  const int nargs = withSelf ? 2 : 1;
  const int handler = reportingHandler(L, nargs);
  const int status = engine::trace::on ? tracedPcall(L, nargs, 0, handler, w->luaFunction.ref(), moment)
                                       : scriptPcall(L, nargs, 0, handler);
  if (handler != 1) lua_remove(L, handler);
  if (status != 0) [[unlikely]]
    reportCallError(L, moment, report);
}

void callWithTable(const TableEventAction& action, TableCallPlan& plan, const SoleTableRef& table,
                   const char* moment, CallErrorReport report) {
  if (!action) return;
  if (plan.madeAt != Ref::releases()) plan = planOf(action);
  if (plan.L) callPlanned(plan, table, moment, report);
  else callWithTable(action, table, moment, report);
}

void callWithComponent(const FunctionRef& fn, const TypeInfo* type, engine::Component* component, void* typed) {
  Call call(fn);
  pushComponent(call.state(), type, component, typed);
  call.pushed().invoke(0);
}

}  // namespace script
