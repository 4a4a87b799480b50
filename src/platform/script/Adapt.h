// Member functions made from C++ functions and data members, for binding tables:
// adapt<&F> reads F's arguments with check<> (after self for member functions) and pushes its
// result; getter<&M> / setter<&M> read and write a data member (instance or class-wide), and
// field<&M>("name") is the table entry that scripts read and write it through.
#pragma once
#include <cstddef>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/script/Binder.h"
#include "platform/script/DeclaredTypes.h"
#include "platform/script/Value.h"

namespace script {
namespace detail {

template <class R, class... A, class Fn, size_t... I>
int callWith(lua_State* L, int first, Fn&& fn, std::index_sequence<I...>) {
  static_assert(((!std::is_lvalue_reference_v<A> || std::is_const_v<std::remove_reference_t<A>>) && ...),
                "adapt<> cannot fill out-parameters; write the binding by hand");
  // Braced initialisation reads the arguments left to right.
  std::tuple<Bare<A>...> args{check<A>(L, first + static_cast<int>(I))...};
  if constexpr (std::is_void_v<R>) {
    std::apply(std::forward<Fn>(fn), args);
    return 0;
  } else {
    push(L, std::apply(std::forward<Fn>(fn), args));
    return 1;
  }
}

template <auto F>
struct Adapter;

template <class R, class... A, R (*F)(A...)>
struct Adapter<F> {
  static constexpr Signature signature{&kindsOf<A...>, &kindOf<R>};
  static int call(lua_State* L) {
    return callWith<R, A...>(L, 1, [](Bare<A>&... a) -> R { return F(a...); }, std::index_sequence_for<A...>{});
  }
};

template <class R, class C, class... A, R (C::*F)(A...)>
struct Adapter<F> {
  static constexpr Signature signature{&kindsOf<A...>, &kindOf<R>};
  static int call(lua_State* L) {
    C& self = script::self<C>(L);
    return callWith<R, A...>(
        L, 2, [&self](Bare<A>&... a) -> R { return (self.*F)(a...); }, std::index_sequence_for<A...>{});
  }
};

template <class R, class C, class... A, R (C::*F)(A...) const>
struct Adapter<F> {
  static constexpr Signature signature{&kindsOf<A...>, &kindOf<R>};
  static int call(lua_State* L) {
    const C& self = script::self<C>(L);
    return callWith<R, A...>(
        L, 2, [&self](Bare<A>&... a) -> R { return (self.*F)(a...); }, std::index_sequence_for<A...>{});
  }
};

template <auto M>
struct Field;

// Class-wide: a pointer to a static data member.
template <class T, T* M>
struct Field<M> {
  static constexpr Signature signature{&kindsOf<>, &kindOf<T>};
  static int get(lua_State* L) {
    push(L, *M);
    return 1;
  }
  static int set(lua_State* L) {
    *M = check<T>(L, 1);
    return 0;
  }
};

template <class T, class C, T C::*M>
struct Field<M> {
  static constexpr Signature signature{&kindsOf<>, &kindOf<T>};
  static int get(lua_State* L) {
    push(L, script::self<C>(L).*M);
    return 1;
  }
  static int set(lua_State* L) {
    C& self = script::self<C>(L);
    self.*M = check<T>(L, 2);
    return 0;
  }
};

}  // namespace detail

template <auto F>
int adapt(lua_State* L);
template <auto F>
int adapt(lua_State* L) {
  (void)detail::Described<&adapt<F>, detail::Adapter<F>>::done;
  return detail::Adapter<F>::call(L);
}

template <auto M>
int getter(lua_State* L) {
  (void)detail::Described<&getter<M>, detail::Field<M>>::done;
  return detail::Field<M>::get(L);
}

template <auto M>
int setter(lua_State* L) {
  return detail::Field<M>::set(L);
}

// obj.name for an instance member, Class.name for a class-wide one.
template <auto M>
constexpr Member field(const char* name) {
  constexpr Kind kind = std::is_member_object_pointer_v<decltype(M)> ? Kind::Field : Kind::StaticField;
  return {name, kind, &getter<M>, &setter<M>};
}

}  // namespace script
