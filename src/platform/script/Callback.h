// Native callback values of the registered callback types: an ordered invocation list of entries,
// each a call target plus the script wrapper it was built over (none for native callables). Copies
// share their entries; an empty callback is unset and tests false. Also the wrapper base that script
// wrappers derive from, and the per-type runtime slots that the delegate registry fills at start-up.
// Lua-free, so that logic headers can declare callback-typed fields. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/script/Ref.h"

struct lua_State;

namespace script {

// A script function (optionally with its self table) that native callbacks call through.
class WrapperBase {
 public:
  explicit WrapperBase(FunctionRef fn) : luaFunction(std::move(fn)), luaState(luaFunction.state()) { ++made_; }
  WrapperBase(FunctionRef fn, TableRef self)
      : luaFunction(std::move(fn)), luaState(luaFunction.state()), luaSelf(std::move(self)), withSelf(true) {
    ++made_;
  }
  virtual ~WrapperBase() = default;
  WrapperBase(const WrapperBase&) = delete;
  WrapperBase& operator=(const WrapperBase&) = delete;

  FunctionRef luaFunction;
  lua_State* const luaState;  // the function's, which never changes (use it while the function is valid)
  TableRef luaSelf;       // absent for wrappers made without self
  bool withSelf = false;  // made with the self form (even when the self is absent)
  bool callsWithSelf = false;  // the call form the first callback over this wrapper chose

  // Both handles absent (never made, or released).
  bool isNone() const { return !luaFunction.valid() && !luaSelf.valid(); }
  // The same object, or the same live function and equal self handles.
  friend bool operator==(const WrapperBase& a, const WrapperBase& b) {
    return &a == &b || (a.luaFunction.ref() > 0 && a.luaFunction == b.luaFunction && a.luaSelf == b.luaSelf);
  }
  // Wrappers constructed so far in the process (for allocation counts).
  static uint64_t made() { return made_; }

 private:
  static inline uint64_t made_ = 0;
};

// Identity and display name of a callback type (one per type, shared by every runtime).
struct CallbackType {
  const char* name;
};

template <class Tag, class R, class... Args>
class Callback {
 public:
  using Result = R;
  using Function = std::function<R(Args...)>;
  // The call form of a script wrapper, reached without a std::function in between: callbacks run
  // every frame and on every server frame.
  using Invoker = R (*)(WrapperBase& wrapper, Args... args);
  // A target over a wrapper calls through it: the two are kept, copied and dropped together.
  struct Entry {
    std::shared_ptr<const Function> target;  // also the entry's identity
    std::shared_ptr<WrapperBase> wrapper;    // null for native callables
    Invoker invoke = nullptr;                // set with the wrapper

    R operator()(Args... args) const {
      if (invoke) return invoke(*wrapper, std::forward<Args>(args)...);
      return (*target)(std::forward<Args>(args)...);
    }
  };

  static const CallbackType* type() {
    static const CallbackType info{Tag::name};
    return &info;
  }
  static const char* displayName() { return Tag::name; }

  Callback() = default;
  Callback(const Callback&) = default;
  Callback& operator=(const Callback&) = default;
  // A moved-from callback is unset, also for the lone call.
  Callback(Callback&& other) noexcept : lone_(std::exchange(other.lone_, {})), entries_(std::move(other.entries_)) {}
  Callback& operator=(Callback&& other) noexcept {
    entries_ = std::move(other.entries_);
    lone_ = std::exchange(other.lone_, {});
    return *this;
  }
  // A native callable.
  template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, Callback> && !std::is_same_v<std::remove_cvref_t<F>, std::nullptr_t> &&
             std::is_invocable_r_v<R, F&, Args...>)
  Callback(F&& f) {
    entries_.push_back({std::make_shared<const Function>(std::forward<F>(f)), nullptr});
  }
  Callback(std::nullptr_t) {}
  // A target over a script wrapper, calling it through one of its call forms.
  Callback(Invoker invoke, std::shared_ptr<WrapperBase> wrapper) {
    WrapperBase* w = wrapper.get();
    auto target = std::make_shared<const Function>([invoke, w](Args... a) -> R { return invoke(*w, std::forward<Args>(a)...); });
    entries_.push_back({std::move(target), std::move(wrapper), invoke});
    settle();
  }

  // The lone call is tested first: holders that test on every frame then read only its head.
  explicit operator bool() const { return lone_.invoke || !entries_.empty(); }
  const std::vector<Entry>& entries() const { return entries_; }
  // The wrapper of the last entry (what a single script callback was built over), or null.
  const std::shared_ptr<WrapperBase>& wrapper() const {
    static const std::shared_ptr<WrapperBase> none;
    return entries_.empty() ? none : entries_.back().wrapper;
  }

  // The wrapper of a callback made of one script entry, else null: callers on a hot path may call
  // its function themselves.
  const WrapperBase* loneWrapper() const { return lone_.wrapper; }

  // Calls every entry in order and returns the last result. A target may reassign the field it was
  // called through: a list of several is held for the call; a single target is called in place,
  // since neither it nor this touches its state once the target has begun (the script wrapper reads
  // its handles before the script runs).
  R operator()(Args... args) const {
    if (lone_.invoke) return lone_.invoke(*lone_.wrapper, std::forward<Args>(args)...);
    return callEntries(std::forward<Args>(args)...);
  }

  // a's entries, then b's.
  static Callback combine(const Callback& a, const Callback& b) {
    Callback out = a;
    out.entries_.insert(out.entries_.end(), b.entries_.begin(), b.entries_.end());
    return out.settle();
  }
  friend Callback operator+(const Callback& a, const Callback& b) { return combine(a, b); }

  // Removes the last run of `what`'s entries (by target identity); unchanged when absent.
  static Callback remove(const Callback& from, const Callback& what) {
    const size_t n = what.entries_.size();
    if (n == 0 || n > from.entries_.size()) return from;
    for (size_t start = from.entries_.size() - n + 1; start-- > 0;) {
      bool match = true;
      for (size_t k = 0; k < n && match; ++k) match = from.entries_[start + k].target == what.entries_[k].target;
      if (!match) continue;
      Callback out = from;
      out.entries_.erase(out.entries_.begin() + static_cast<std::ptrdiff_t>(start),
                         out.entries_.begin() + static_cast<std::ptrdiff_t>(start + n));
      return out.settle();
    }
    return from;
  }
  friend Callback operator-(const Callback& a, const Callback& b) { return remove(a, b); }

  // Without entry i.
  Callback without(size_t i) const {
    Callback out = *this;
    if (i < out.entries_.size()) out.entries_.erase(out.entries_.begin() + static_cast<std::ptrdiff_t>(i));
    return out.settle();
  }

  // The same entries in the same order.
  friend bool operator==(const Callback& a, const Callback& b) {
    if (a.entries_.size() != b.entries_.size()) return false;
    for (size_t i = 0; i < a.entries_.size(); ++i)
      if (a.entries_[i].target != b.entries_[i].target) return false;
    return true;
  }

 private:
  R callEntries(Args... args) const {
    if (entries_.size() == 1) return entries_.front()(std::forward<Args>(args)...);
    if (entries_.empty()) throw std::bad_function_call();
    std::vector<Entry> held = entries_;
    for (size_t i = 0; i + 1 < held.size(); ++i) held[i](args...);
    return held.back()(std::forward<Args>(args)...);
  }

  // A callback of one script entry, the common case, is called from here: no trip to the list's
  // heap block on every frame.
  struct Lone {
    Invoker invoke = nullptr;
    WrapperBase* wrapper = nullptr;
  };
  Callback& settle() {
    lone_ = entries_.size() == 1 && entries_.front().invoke ? Lone{entries_.front().invoke, entries_.front().wrapper.get()}
                                                            : Lone{};
    return *this;
  }

  Lone lone_;  // mirrors entries_ when it holds one script entry; first, for the test above
  std::vector<Entry> entries_;
};

template <class T>
struct IsCallback : std::false_type {};
template <class Tag, class R, class... Args>
struct IsCallback<Callback<Tag, R, Args...>> : std::true_type {};
template <class T>
concept CallbackValue = IsCallback<T>::value;

// The runtime's per-type creator, argument test, pusher and removals; null until the delegate
// registry installs them (a type outside the registry keeps them null).
template <class CB>
struct CallbackSlots {
  // Function (absent for nil) and self; withSelf picks the self form even when self is absent.
  static inline CB (*create)(const FunctionRef& fn, const TableRef& self, bool withSelf) = nullptr;
  static inline bool (*test)(lua_State* L, int pos) = nullptr;
  static inline void (*push)(lua_State* L, const CB& cb) = nullptr;
  static inline CB (*removeFunction)(const CB& obj, const FunctionRef& fn) = nullptr;
  static inline CB (*removeCallback)(const CB& obj, const CB& dg) = nullptr;
};

}  // namespace script
