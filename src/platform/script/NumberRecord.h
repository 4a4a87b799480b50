// Engine values made of a few numbers (Engine.Color, Engine.Rect) as plain script tables with named
// fields, like the vectors: NumberRecord<T> lists the fields, Value<T> reads and writes such tables.
#pragma once
#include <array>
#include <optional>
#include <string>

#include "platform/engine/Vector.h"
#include "platform/script/Value.h"

namespace script {

template <class T>
struct NumberRecord;

template <>
struct NumberRecord<engine::Color> {
  static constexpr const char* className = "Engine.Color";
  static constexpr std::array<std::pair<const char*, float engine::Color::*>, 4> fields{
      {{"r", &engine::Color::r}, {"g", &engine::Color::g}, {"b", &engine::Color::b}, {"a", &engine::Color::a}}};
};

template <>
struct NumberRecord<engine::Rect> {
  static constexpr const char* className = "Engine.Rect";
  static constexpr std::array<std::pair<const char*, float engine::Rect::*>, 4> fields{
      {{"x", &engine::Rect::x}, {"y", &engine::Rect::y}, {"width", &engine::Rect::width},
       {"height", &engine::Rect::height}}};
};

namespace detail {
// The metatable of the record tables is kept in the registry under the address of this key.
template <class T>
inline char recordKey;
}  // namespace detail

template <class T>
struct Value<T, std::void_t<decltype(NumberRecord<T>::fields)>> {
  static void push(lua_State* L, const T& v) {
    lua_createtable(L, 0, static_cast<int>(NumberRecord<T>::fields.size()));
    for (auto [name, member] : NumberRecord<T>::fields) {
      lua_pushnumber(L, v.*member);
      lua_setfield(L, -2, name);
    }
    lua_pushlightuserdata(L, &detail::recordKey<T>);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1)) lua_setmetatable(L, -2);
    else lua_pop(L, 1);
  }
  static bool is(lua_State* L, int i) { return get(L, i).has_value(); }
  static std::optional<T> get(lua_State* L, int i) {
    if (!lua_istable(L, i)) return std::nullopt;
    T v{};
    for (auto [name, member] : NumberRecord<T>::fields) {
      lua_getfield(L, i, name);
      bool ok = lua_type(L, -1) == LUA_TNUMBER;
      if (ok) v.*member = static_cast<float>(lua_tonumber(L, -1));
      lua_pop(L, 1);
      if (!ok) return std::nullopt;
    }
    return v;
  }
  static std::string expected(lua_State*) { return NumberRecord<T>::className; }
};

// Pops a table and makes it the metatable of the T tables pushed from then on.
template <class T>
void setRecordMetatable(lua_State* L) {
  lua_pushlightuserdata(L, &detail::recordKey<T>);
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace script
