#include "platform/script/ComponentCall.h"

#include <exception>

#include "platform/script/Call.h"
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

[[gnu::noinline, gnu::cold]] void reportCallError(lua_State* L, const char* moment, CallErrorReport report) {
  report(moment, takeCallError(L));
}

}  // namespace

void callWithTable(const TableEventAction& action, const SoleTableRef& table, const char* moment,
                   CallErrorReport report) {
  const WrapperBase* w = action.loneWrapper();
  const bool withSelf = w && w->callsWithSelf;
  if (!w || !pushCallee(*w, withSelf)) [[unlikely]]
    return callThrough(action, table, moment, report);
  lua_State* L = w->luaState;
  table.push(L);
  // The script may drop the callback: nothing of it is read from here on.
  if (scriptPcall(L, withSelf ? 2 : 1, 0, standingHandler()) != 0) [[unlikely]]
    reportCallError(L, moment, report);
}

void callWithComponent(const FunctionRef& fn, const TypeInfo* type, engine::Component* component, void* typed) {
  Call call(fn);
  pushComponent(call.state(), type, component, typed);
  call.pushed().invoke(0);
}

}  // namespace script
