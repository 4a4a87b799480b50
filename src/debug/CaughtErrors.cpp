#include "debug/CaughtErrors.h"

#include <lua.hpp>

#include <string>

#include "debug/CaughtErrors.lua.h"

namespace debug {
namespace {

const char* const kNames[2] = {"pcall", "xpcall"};

void unref(lua_State* L, int& ref) {
  if (ref != LUA_NOREF && ref != -1) luaL_unref(L, LUA_REGISTRYINDEX, ref);
  ref = -1;
}

}  // namespace

// The stand-ins' handler: stops, then gives the error value back as it came.
int CaughtErrors::stop(lua_State* L) {
  auto* self = static_cast<CaughtErrors*>(lua_touserdata(L, lua_upvalueindex(1)));
  lua_settop(L, 1);
  std::string text;
  if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER) {
    lua_pushvalue(L, 1);  // a copy: lua_tolstring turns a number into a string in place
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    text.assign(s, n);
    lua_pop(L, 1);
  } else {
    // No __tostring here: it could raise, and the result must be what the stock pcall returns.
    text = std::string("(error object is a ") + luaL_typename(L, 1) + " value)";
  }
  if (self && self->L_) self->onError_(L, text.c_str());
  lua_settop(L, 1);
  return 1;
}

void CaughtErrors::attach(lua_State* L) {
  detach();
  const int top = lua_gettop(L);
  if (luaL_loadbuffer(L, luasource::CaughtErrors.data(), luasource::CaughtErrors.size(), CHUNK_NAME) != 0) {
    lua_settop(L, top);
    return;  // embedded and checked at build time: cannot happen
  }
  lua_pushlightuserdata(L, this);
  lua_pushcclosure(L, &CaughtErrors::stop, 1);
  lua_createtable(L, 0, 1);
  lua_pushvalue(L, -1);
  const int state = luaL_ref(L, LUA_REGISTRYINDEX);
  if (lua_pcall(L, 2, 2, 0) != 0) {
    luaL_unref(L, LUA_REGISTRYINDEX, state);
    lua_settop(L, top);
    return;
  }
  ours_[1] = luaL_ref(L, LUA_REGISTRYINDEX);
  ours_[0] = luaL_ref(L, LUA_REGISTRYINDEX);
  state_ = state;
  L_ = L;
  lua_settop(L, top);
  apply();
}

void CaughtErrors::detach() {
  if (!L_) return;
  const bool wanted = wanted_;
  set(false);
  wanted_ = wanted;  // for the next runtime
  for (int* ref : {&state_, &ours_[0], &ours_[1]}) unref(L_, *ref);
  L_ = nullptr;
}

void CaughtErrors::set(bool on) {
  wanted_ = on;
  apply();
}

void CaughtErrors::apply() {
  if (!L_ || wanted_ == installed_) return;
  lua_State* L = L_;
  const int top = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, state_);
  lua_pushboolean(L, wanted_);
  lua_setfield(L, -2, "on");
  for (int i = 0; i < 2; ++i) {
    lua_pushstring(L, kNames[i]);
    if (wanted_) {
      lua_pushvalue(L, -1);
      lua_rawget(L, LUA_GLOBALSINDEX);
      saved_[i] = luaL_ref(L, LUA_REGISTRYINDEX);
      lua_rawgeti(L, LUA_REGISTRYINDEX, ours_[i]);
      lua_rawset(L, LUA_GLOBALSINDEX);
    } else {
      // Put back what was there, unless a script has set a function of its own since.
      lua_pushvalue(L, -1);
      lua_rawget(L, LUA_GLOBALSINDEX);
      lua_rawgeti(L, LUA_REGISTRYINDEX, ours_[i]);
      const bool stillOurs = lua_rawequal(L, -1, -2);
      lua_pop(L, 2);
      if (stillOurs) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, saved_[i]);
        lua_rawset(L, LUA_GLOBALSINDEX);
      } else {
        lua_pop(L, 1);
      }
      unref(L, saved_[i]);
    }
  }
  installed_ = wanted_;
  lua_settop(L, top);
}

}  // namespace debug
