/*
 * Counts LuaJIT profiler samples by stack and writes the tally as text. The embedded chunk returns
 * its counts table and the stop function; start() parks both in one registry table, which keeps
 * them from being collected, and stopAndWrite() fetches them from there, stopping the profiler
 * before it reads the counts. L_ is set only while a profile runs, so stopAndWrite() without a
 * start writes an empty file.
 */
#include "player/LuaSampler.h"

#include <lua.hpp>

#include <cstdio>

namespace {

constexpr char START[] = R"(local interval = ...
local profile = require("jit.profile")
local counts = {}
profile.start("i" .. interval, function(thread, samples)
  -- Outermost first, at most 64 deep; the trailing separator is cut.
  local stack = profile.dumpstack(thread, "l;", -64):gsub(";$", "")
  -- Below a frame's callbacks lies the host's loop and its protected call: the stack starts at the callback.
  local callback = stack:match("^FrameDispatch:%d+;(.+)$")
  if callback then stack = callback:gsub("^%[builtin#%d+%];", "") end
  counts[stack] = (counts[stack] or 0) + samples
end)
return counts, profile.stop
)";

}  // namespace

bool LuaSampler::start(lua_State* L) {
  const int top = lua_gettop(L);
  if (luaL_loadbuffer(L, START, sizeof START - 1, "=profile-lua") != 0 || (lua_pushinteger(L, INTERVAL_MS), lua_pcall(L, 1, 2, 0)) != 0) {
    error_ = std::string("cannot start the Lua profiler: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
    lua_settop(L, top);
    return false;
  }
  // The table is moved below the two results so that each lua_rawseti pops one into it: the stop
  // function becomes entry 2, the counts entry 1.
  lua_createtable(L, 2, 0);
  lua_insert(L, -3);
  lua_rawseti(L, -3, 2);
  lua_rawseti(L, -2, 1);
  ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_settop(L, top);
  L_ = L;
  return true;
}

bool LuaSampler::stopAndWrite(const std::string& file) {
  std::string text;
  if (L_) {
    const int top = lua_gettop(L_);
    lua_rawgeti(L_, LUA_REGISTRYINDEX, ref_);
    lua_rawgeti(L_, -1, 2);
    if (lua_pcall(L_, 0, 0, 0) != 0) lua_pop(L_, 1);
    lua_rawgeti(L_, -1, 1);
    for (lua_pushnil(L_); lua_next(L_, -2) != 0; lua_pop(L_, 1)) {
      size_t n = 0;
      // lua_tolstring would turn a number key into a string in place and confuse lua_next, so the
      // type is tested first.
      const char* stack = lua_type(L_, -2) == LUA_TSTRING ? lua_tolstring(L_, -2, &n) : nullptr;
      if (!stack || n == 0 || !lua_isnumber(L_, -1)) continue;
      text.append(stack, n);
      text += ' ';
      text += std::to_string(static_cast<long long>(lua_tonumber(L_, -1)));
      text += '\n';
    }
    lua_settop(L_, top);
    luaL_unref(L_, LUA_REGISTRYINDEX, ref_);
    L_ = nullptr;
  }
  std::FILE* out = std::fopen(file.c_str(), "w");
  bool ok = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // fclose writes out what stdio still buffers, so a full disk may show only here.
  if (out) ok = std::fclose(out) == 0 && ok;
  if (!ok) error_ = "cannot write Lua profile " + file + (out ? " in full" : "");
  return ok;
}
