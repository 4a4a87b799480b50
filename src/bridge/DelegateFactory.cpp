#include "bridge/DelegateFactory.h"

DelegateFactory DelegateFactory::factory;

void DelegateFactory::Init() { Register(); }

void DelegateFactory::Register() {
  dict.clear();
  // An add, not a replace: a type appears once.
#define LUAHOST_ADD(row, Name, ...)                                                                         \
  if (!dict.emplace(script::Name::type(),                                                                   \
                    [](const script::FunctionRef& func, const script::TableRef& self, bool flag) -> std::any { \
                      return factory.Name(func, self, flag);                                                \
                    })                                                                                      \
           .second)                                                                                         \
    throw engine::HostError(std::string("Delegate ") + script::Name::displayName() + " registered twice");
  LUAHOST_CALLBACK_TYPES(LUAHOST_ADD)
#undef LUAHOST_ADD

  // The runtime's creator: the conversion of a script function, with or without self.
#define LUAHOST_CREATOR(row, Name, ...)                                                                   \
  script::CallbackSlots<script::Name>::create = [](const script::FunctionRef& func, const script::TableRef& self, \
                                                   bool withSelf) {                                       \
    return withSelf ? CreateDelegate<script::Name>(func, self) : CreateDelegate<script::Name>(func);      \
  };                                                                                                      \
  script::CallbackSlots<script::Name>::removeFunction = [](const script::Name& obj,                       \
                                                           const script::FunctionRef& func) {             \
    return RemoveDelegate(obj, func);                                                                     \
  };                                                                                                      \
  script::CallbackSlots<script::Name>::removeCallback = [](const script::Name& obj, const script::Name& dg) { \
    return RemoveDelegate(obj, dg);                                                                       \
  };
  LUAHOST_CALLBACK_TYPES(LUAHOST_CREATOR)
#undef LUAHOST_CREATOR

#define LUAHOST_TEST(row, Name, ...) script::CallbackSlots<script::Name>::test = &Check_##Name;
  LUAHOST_CALLBACK_TYPES(LUAHOST_TEST)
#undef LUAHOST_TEST

#define LUAHOST_PUSH(row, Name, ...) script::CallbackSlots<script::Name>::push = &Push_##Name;
  LUAHOST_CALLBACK_TYPES(LUAHOST_PUSH)
#undef LUAHOST_PUSH
}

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
