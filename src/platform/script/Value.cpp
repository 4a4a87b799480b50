/*
 * Moves 64-bit integers and vectors between C++ and the Lua stack. Integers travel as LuaJIT cdata
 * made and classified by a Lua helper chunk, while their eight bytes are copied directly; numeric
 * reads try a plain number first and a boxed one second. Vectors are tables of named fields that
 * share a metatable per dimension, kept in the registry. That metatable must be set before vectors
 * are pushed, since a table pushed earlier stays without one.
 */
#include "platform/script/Value.h"

#include <cstring>
#include <limits>

#include "platform/script/FfiObject.h"
#include "platform/script/RegistryTable.h"
#include "platform/script/StackIndex.h"
#include "platform/script/Int64Helpers.lua.h"

namespace script {
namespace {

// Only the address matters: it is a registry key that no other code can produce by accident.
char kInt64Helpers;

// Helpers written with the FFI (the C API cannot make cdata): two makers and a kind test.
// The Lua side: Int64Helpers.lua.

void pushHelper(lua_State* L, int which) {
  pushRegistryChunk(L, &kInt64Helpers, luasource::Int64Helpers, "=int64");
  // Takes the wanted function out of the helper table, then removes the table beneath it, so the
  // stack grows by exactly one.
  lua_rawgeti(L, -1, which);
  lua_remove(L, -2);
}

// Copies the bits instead of passing the value as a Lua number, which is a double and would turn
// 9007199254740993 into 9007199254740992.
void pushBoxed(lua_State* L, int maker, const void* bits) {
  pushHelper(L, maker);
  lua_call(L, 0, 1);
  // lua_topointer gives the payload of a cdata value.
  std::memcpy(const_cast<void*>(lua_topointer(L, -1)), bits, 8);
}

// Tests the type itself because lua_isnumber would also accept a string such as "12".
std::optional<double> number(lua_State* L, int idx) {
  if (lua_type(L, idx) == LUA_TNUMBER) return lua_tonumber(L, idx);
  return std::nullopt;
}

// A missing optional field succeeds and leaves out as it was; a field of the wrong type fails even
// when optional.
bool readNumberField(lua_State* L, int idx, const char* name, float& out, bool required) {
  lua_getfield(L, idx, name);
  auto v = number(L, -1);
  bool present = !lua_isnil(L, -1);
  lua_pop(L, 1);
  if (v) out = static_cast<float>(*v);
  return v || (!required && !present);
}

char kVector2Mt, kVector3Mt;

void pushVector(lua_State* L, void* key, const float* xyz, int n) {
  lua_createtable(L, 0, n);
  static const char* names[] = {"x", "y", "z"};
  for (int i = 0; i < n; ++i) {
    lua_pushnumber(L, xyz[i]);
    lua_setfield(L, -2, names[i]);
  }
  lua_pushlightuserdata(L, key);
  lua_rawget(L, LUA_REGISTRYINDEX);
  // With no metatable registered, the nil is popped, so the vector is on top either way.
  if (lua_istable(L, -1)) lua_setmetatable(L, -2);
  else lua_pop(L, 1);
}

}  // namespace

void pushInt64(lua_State* L, int64_t v) { pushBoxed(L, 1, &v); }
void pushUInt64(lua_State* L, uint64_t v) { pushBoxed(L, 2, &v); }

int boxedKind(lua_State* L, int idx) {
  if (lua_type(L, idx) != CDATA_TYPE) return 0;
  // A relative index must be fixed before the helper is pushed; -1 would then name the helper.
  idx = absoluteIndex(L, idx);
  pushHelper(L, 3);
  lua_pushvalue(L, idx);
  lua_call(L, 1, 1);
  int kind = static_cast<int>(lua_tointeger(L, -1));
  lua_pop(L, 1);
  return kind;
}

// Call only after boxedKind gave nonzero: eight bytes are read from the payload without a check.
uint64_t boxedBits(lua_State* L, int idx) {
  uint64_t bits = 0;
  std::memcpy(&bits, lua_topointer(L, idx), 8);
  return bits;
}

std::optional<double> toNumber(lua_State* L, int idx) {
  if (auto v = number(L, idx)) return v;
  switch (boxedKind(L, idx)) {
    // The signed cast comes first, so all bits set reads as -1 and not as about 1.8e19.
    case 1: return static_cast<double>(static_cast<int64_t>(boxedBits(L, idx)));
    case 2: return static_cast<double>(boxedBits(L, idx));
    default: return std::nullopt;
  }
}

std::optional<int64_t> toInteger(lua_State* L, int idx) {
  if (auto v = number(L, idx)) {
    double t = std::trunc(*v);
    // Outside int64 (or NaN) there is no integer to give.
    if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0)) return std::nullopt;
    return static_cast<int64_t>(t);
  }
  // A uint64_t keeps its bits, so one above the int64_t maximum comes out negative: 2^64 - 1 gives
  // -1.
  if (boxedKind(L, idx) != 0) return static_cast<int64_t>(boxedBits(L, idx));
  return std::nullopt;
}

void Value<engine::Vector2>::push(lua_State* L, const engine::Vector2& v) {
  const float xyz[] = {v.x, v.y};
  pushVector(L, &kVector2Mt, xyz, 2);
}
bool Value<engine::Vector2>::is(lua_State* L, int i) { return get(L, i).has_value(); }
std::optional<engine::Vector2> Value<engine::Vector2>::get(lua_State* L, int i) {
  if (!lua_istable(L, i)) return std::nullopt;
  engine::Vector2 v;
  if (!readNumberField(L, i, "x", v.x, true) || !readNumberField(L, i, "y", v.y, true)) return std::nullopt;
  return v;
}

void Value<engine::Vector3>::push(lua_State* L, const engine::Vector3& v) {
  const float xyz[] = {v.x, v.y, v.z};
  pushVector(L, &kVector3Mt, xyz, 3);
}
bool Value<engine::Vector3>::is(lua_State* L, int i) { return get(L, i).has_value(); }
std::optional<engine::Vector3> Value<engine::Vector3>::get(lua_State* L, int i) {
  if (!lua_istable(L, i)) return std::nullopt;
  engine::Vector3 v;
  // A Vector2 table stands for a Vector3 with z = 0.
  if (!readNumberField(L, i, "x", v.x, true) || !readNumberField(L, i, "y", v.y, true) ||
      !readNumberField(L, i, "z", v.z, false))
    return std::nullopt;
  return v;
}

void setVectorMetatable(lua_State* L, int dims) {
  lua_pushlightuserdata(L, dims == 2 ? &kVector2Mt : &kVector3Mt);
  // Puts the key beneath the table, the order lua_rawset expects.
  lua_insert(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

}  // namespace script
