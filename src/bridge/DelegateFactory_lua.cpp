// The classes of the callback objects that scripts hold, one per registered type, in the binding
// layer's table "Script.Callback": Script.Callback.ActionInt.New(fn[, self]) builds one, and the
// objects combine with + and -, and can be called.
#include "bridge/DelegateFactory.h"
#include "platform/script/CallbackValue.h"

void bindDelegateFactory(lua_State* L) {
#define LUAHOST_BIND_CALLBACK(row, Name, ...)                                                  \
  script::registerClass(L, {.name = #Name,                                                     \
                            .table = "Script.Callback",                                        \
                            .kind = script::ClassKind::Plain,                                  \
                            .type = script::typeOf<script::Name>(),                            \
                            .construct = &script::makeCallback<script::Name>,                  \
                            .metamethods = script::callbackMetamethods<script::Name>()});
  LUAHOST_CALLBACK_TYPES(LUAHOST_BIND_CALLBACK)
#undef LUAHOST_BIND_CALLBACK
}
