// Script binding of DebuggerX, a component: its master switch.
#include "console/DebuggerX.h"
#include "platform/script/Adapt.h"
#include "platform/script/Binder.h"
#include "platform/script/Value.h"

namespace {
// The accessors work on the member itself, so a script's change takes effect at the next update or
// onGUI, which test it on each call; start tests it only for the subscription.
const script::Member members[] = {
    {"AllowDebugging", script::Kind::Field, &script::getter<&DebuggerX::AllowDebugging>,
     &script::setter<&DebuggerX::AllowDebugging>},
};
}  // namespace

const script::MemberDoc debuggerDocs[] = {
    {"AllowDebugging", "Whether the console shows (default true)."},
};

// The tables above have static storage, so the description can refer to them after this call
// returns.
void bindDebuggerX(lua_State* L) {
  script::registerClass(L, {.name = "DebuggerX",
                            .kind = script::ClassKind::Component,
                            .type = script::typeOf<DebuggerX>(),
                            .members = members,
                            .component = script::componentOps<DebuggerX>(),
                            .doc = "The debug console: the log with filters, the frame rate, information and profiler pages.",
                            .docs = debuggerDocs});
}
