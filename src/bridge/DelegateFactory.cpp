/*
 * Fills the callback registry from the LUAHOST_CALLBACK_TYPES list, which is expanded twice here:
 * once to register each type, once to define its Check_ and Push_ functions. Registering a type
 * stores its factory in dict and points the runtime's slots at the templates in the header, so a
 * script function reaches CreateDelegate through the slot, and that looks the factory up in dict.
 */
#include "bridge/DelegateFactory.h"

DelegateFactory DelegateFactory::factory;

void DelegateFactory::Init() { Register(); }

namespace {

// One registered type: its factory in dict (an add, not a replace: a type appears once) and the
// runtime's slots, whose creator converts a script function with or without self.
template <class CB>
void addType(DelegateFactory::DelegateCreate create, bool (*test)(lua_State*, int), void (*push)(lua_State*, const CB&)) {
  // emplace leaves an existing entry alone and reports false, so a type listed twice stops the
  // start with an error.
  if (!DelegateFactory::dict.emplace(CB::type(), std::move(create)).second)
    throw engine::HostError(std::string("Delegate ") + CB::displayName() + " registered twice");
  using Slots = script::CallbackSlots<CB>;
  // The flag decides, not the presence of self: with withSelf true and an absent self, the
  // two-argument form still runs and keeps the self call form.
  Slots::create = [](const script::FunctionRef& func, const script::TableRef& self, bool withSelf) {
    return withSelf ? DelegateFactory::CreateDelegate<CB>(func, self) : DelegateFactory::CreateDelegate<CB>(func);
  };
  Slots::removeFunction = [](const CB& obj, const script::FunctionRef& func) {
    return DelegateFactory::RemoveDelegate(obj, func);
  };
  Slots::removeCallback = [](const CB& obj, const CB& dg) { return DelegateFactory::RemoveDelegate(obj, dg); };
  Slots::test = test;
  Slots::push = push;
}

}  // namespace

void DelegateFactory::Register() {
  // Emptying first lets Init run again; otherwise the first addType would throw on its own earlier
  // entry.
  dict.clear();
#define LUAHOST_ADD(row, Name, ...)                                                                       \
  addType<script::Name>(                                                                                \
      [](const script::FunctionRef& func, const script::TableRef& self, bool flag) -> std::any {        \
        return factory.Name(func, self, flag);                                                         \
      },                                                                                                \
      &Check_##Name, &Push_##Name);
  LUAHOST_CALLBACK_TYPES(LUAHOST_ADD)
#undef LUAHOST_ADD
}

// Wrappers are cached per runtime, found through the function's Lua state, so functions of
// different runtimes do not share a cache.
script::WrapperCache<script::WrapperBase>& DelegateFactory::cacheOf(const script::FunctionRef& func) {
  script::Runtime* rt = script::Runtime::of(func.state());
  if (!rt) throw engine::HostError("DelegateFactory: the function belongs to no running script runtime");
  return rt->wrapperCache();
}

#define LUAHOST_CHECK_PUSH(row, Name, ...)                                                                       \
  bool DelegateFactory::Check_##Name(lua_State* L, int pos) { return script::testCallbackArgument<script::Name>(L, pos); } \
  void DelegateFactory::Push_##Name(lua_State* L, const script::Name& o) { script::pushCallbackObject(L, o); }
LUAHOST_CALLBACK_TYPES(LUAHOST_CHECK_PUSH)
#undef LUAHOST_CHECK_PUSH
