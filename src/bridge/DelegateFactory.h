// DelegateFactory: the closed registry of the callback types that scripts can supply as Lua
// functions (optionally with a self table). It builds native callbacks over one shared wrapper per
// function (per function and self pair), hands out the no-op callback of a type for an absent
// function, takes entries out of combined callbacks again, and installs the runtime's per-type
// creator, argument test and pusher. Filled on the main thread before any script runs.
#pragma once
#include <any>
#include <functional>
#include <memory>
#include <unordered_map>

#include "bridge/DelegateEvent.h"
#include "platform/engine/HostError.h"
#include "platform/script/Callback.h"
#include "platform/script/CallbackTypes.h"
#include "platform/script/Ref.h"
#include "platform/script/Runtime.h"

// The wrapper classes, one per registered type: ActionInt_Event, ReadFileProxy_Event, ...
#define LUAHOST_EVENT_ALIAS(row, Name, ...) using Name##_Event = bridge::DelegateEvent<script::Name>;
LUAHOST_CALLBACK_TYPES(LUAHOST_EVENT_ALIAS)
#undef LUAHOST_EVENT_ALIAS

class DelegateFactory {
 public:
  // The factory of one type: (func, self, flag) -> a callback of that type, held in the any.
  using DelegateCreate =
      std::function<std::any(const script::FunctionRef& func, const script::TableRef& self, bool flag)>;

  static inline std::unordered_map<const script::CallbackType*, DelegateCreate> dict;
  static DelegateFactory factory;

  static void Init();
  // Clears dict and adds every registered type in order, then installs the runtime's slots.
  static void Register();

  // A callback of type CB over func; the type's no-op callback when func is absent. Throws
  // "Delegate {0} not register" for a type outside the registry.
  template <class CB>
  static CB CreateDelegate(const script::FunctionRef& func) {
    const DelegateCreate& create = lookup<CB>();
    if (!func) return std::any_cast<CB>(create({}, {}, false));
    auto& cache = cacheOf(func);
    if (auto w = cache.find(func); w && w->luaFunction == func)
      if (auto cb = bindTo<CB>(w)) return *cb;
    CB cb = std::any_cast<CB>(create(func, {}, false));
    cache.record(func, cb.wrapper());
    return cb;
  }
  // The same with a self table (which may be absent: the self form is kept all the same).
  template <class CB>
  static CB CreateDelegate(const script::FunctionRef& func, const script::TableRef& self) {
    const DelegateCreate& create = lookup<CB>();
    if (!func) return std::any_cast<CB>(create({}, {}, true));
    auto& cache = cacheOf(func);
    if (auto w = cache.find(func, self); w && w->luaFunction == func && w->luaSelf == self)
      if (auto cb = bindTo<CB>(w)) return *cb;
    CB cb = std::any_cast<CB>(create(func, self, true));
    cache.record(func, self, cb.wrapper());
    return cb;
  }

  // Removes the first entry whose wrapper holds func and queues the function handle for release;
  // obj unchanged when none matches.
  template <class CB>
  static CB RemoveDelegate(const CB& obj, const script::FunctionRef& func) {
    const auto& entries = obj.entries();
    for (size_t i = 0; i < entries.size(); ++i) {
      const auto& w = entries[i].wrapper;
      if (!w || w->isNone() || !(w->luaFunction == func)) continue;
      CB rest = obj.without(i);
      w->luaFunction.release();
      return rest;
    }
    return obj;
  }
  // Removes the first entry over dg's wrapper (releasing its function and self handles), or dg's
  // entries themselves when dg is no script callback.
  template <class CB>
  static CB RemoveDelegate(const CB& obj, const CB& dg) {
    const auto& target = dg.wrapper();
    if (!target || target->isNone()) return CB::remove(obj, dg);
    const auto& entries = obj.entries();
    for (size_t i = 0; i < entries.size(); ++i) {
      const auto& w = entries[i].wrapper;
      if (!w || w->isNone() || !(*w == *target)) continue;
      CB rest = obj.without(i);
      w->luaFunction.release();
      w->luaSelf.release();
      return rest;
    }
    return obj;
  }

  // The per-type factory: the no-op callback for an absent func, else a callback over a new wrapper
  // calling with self (flag true) or without.
  template <class CB>
  CB create(const script::FunctionRef& func, const script::TableRef& self, bool flag) {
    using Event = bridge::DelegateEvent<CB>;
    if (!func) return noop<CB>();
    auto w = flag ? std::make_shared<Event>(func, self) : std::make_shared<Event>(func);
    w->callsWithSelf = flag;
    return Event::over(w);
  }

  // The type's no-op callback: made once, returns false, 0, code 0 or nothing.
  template <class CB>
  static const CB& noop() {
    static const CB* const made = new CB(NoOp<CB>::make());
    return *made;
  }

  // The per-type members named after the types: the factory, Check_<Type> and Push_<Type>.
#define LUAHOST_DELEGATE_MEMBERS(row, Name, ...)                                                  \
  script::Name Name(const script::FunctionRef& func, const script::TableRef& self, bool flag) { \
    return create<script::Name>(func, self, flag);                                              \
  }                                                                                             \
  static bool Check_##Name(lua_State* L, int pos);                                              \
  static void Push_##Name(lua_State* L, const script::Name& o);
  LUAHOST_CALLBACK_TYPES(LUAHOST_DELEGATE_MEMBERS)
#undef LUAHOST_DELEGATE_MEMBERS

 private:
  template <class CB>
  struct NoOp;
  template <class Tag, class R, class... Args>
  struct NoOp<script::Callback<Tag, R, Args...>> {
    static script::Callback<Tag, R, Args...> make() {
      return script::Callback<Tag, R, Args...>([](Args...) -> R { return R(); });
    }
  };

  template <class CB>
  static const DelegateCreate& lookup() {
    auto it = dict.find(CB::type());
    if (it == dict.end()) throw engine::HostError(std::string("Delegate ") + CB::displayName() + " not register");
    return it->second;
  }
  static script::WrapperCache<script::WrapperBase>& cacheOf(const script::FunctionRef& func);

  // A new callback over a cached wrapper; none when that wrapper was made for another type (the
  // caller then makes a wrapper of its own type).
  template <class CB>
  static std::optional<CB> bindTo(const std::shared_ptr<script::WrapperBase>& w) {
    auto typed = std::dynamic_pointer_cast<bridge::DelegateEvent<CB>>(w);
    if (!typed) return std::nullopt;
    return bridge::DelegateEvent<CB>::over(typed);
  }
};
