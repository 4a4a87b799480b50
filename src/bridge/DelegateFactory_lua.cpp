// The classes of the callback objects that scripts hold, one per registered type, in the binding
// layer's table "Script.Callback": Script.Callback.ActionInt.New(fn[, self]) builds one, and the
// objects combine with + and -, and can be called.
#include "bridge/DelegateFactory.h"
#include "platform/script/CallbackValue.h"

namespace {

const script::MemberDoc callbackDocs[] = {
    {"New", "A callback object calling fn, with self first when given; nil gives one that does nothing.", "fn, self"},
};

// The class line of a row, from its display name (the first field after the name).
#define LUAHOST_CALLBACK_DOC(Display, ...) "A script function wrapped once as a native callback of type `" Display "`, to keep, combine or call."

}  // namespace

void bindDelegateFactory(lua_State* L) {
#define LUAHOST_BIND_CALLBACK(row, Name, ...)                                                  \
  script::registerClass(L, {.name = #Name,                                                     \
                            .table = "Script.Callback",                                        \
                            .kind = script::ClassKind::Plain,                                  \
                            .type = script::typeOf<script::Name>(),                            \
                            .construct = &script::makeCallback<script::Name>,                  \
                            .metamethods = script::callbackMetamethods<script::Name>(),        \
                            .doc = LUAHOST_CALLBACK_DOC(__VA_ARGS__),                          \
                            .docs = callbackDocs});
  LUAHOST_CALLBACK_TYPES(LUAHOST_BIND_CALLBACK)
#undef LUAHOST_BIND_CALLBACK
}
#undef LUAHOST_CALLBACK_DOC
