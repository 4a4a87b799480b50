/*
 * Hands the changed paths to an embedded Lua chunk that picks the matching package.loaded names,
 * clears and requires them in name order, and puts the old value back where that fails. The chunk
 * returns names and errors as two Lua lists, which strings() copies into the outcome. OnReload
 * runs next, and the errors are logged and held in the engine's notice once the Lua stack is back
 * at its old height.
 */
#include "player/ModuleReload.h"

#include <lua.hpp>

#include <chrono>
#include <cstdio>

#include "platform/engine/Engine.h"
#include "platform/engine/HostError.h"
#include "platform/engine/Log.h"
#include "platform/script/Call.h"
#include "platform/script/ScriptHost.h"

namespace {

// Takes the list of changed paths; returns the names reloaded and the errors of those that failed.
// The names are gathered before any require, since a module's run may change package.loaded; a
// path is looked up by its own tails, so the cost does not grow with the game's modules.
constexpr char RELOAD[] = R"(local paths = ...
local loaded = package.loaded
-- The names a path may have been required by: every tail of it after a "/", without ".lua" (or
-- "/init.lua"), with dots or slashes ("src/Lua/ui/hero.lua": "ui.hero", "hero", "ui/hero", ...).
local names, seen = {}, {}
for _, path in ipairs(paths) do
  local stem = path:match("^(.*)/init%.lua$") or path:match("^(.*)%.lua$")
  local from = 1
  while stem and from <= #stem do
    local tail = stem:sub(from)
    for _, name in ipairs({tail, (tail:gsub("/", "."))}) do
      if not seen[name] and loaded[name] ~= nil then
        seen[name] = true
        names[#names + 1] = name
      end
    end
    from = (stem:find("/", from, true) or #stem) + 1
  end
end
table.sort(names)
local reloaded, failed = {}, {}
for _, name in ipairs(names) do
  local old = loaded[name]
  loaded[name] = nil
  local ok, err = pcall(require, name)
  if ok then
    reloaded[#reloaded + 1] = name
  else
    loaded[name] = old
    failed[#failed + 1] = tostring(err)
  end
end
return reloaded, failed
)";

// Copies a Lua list up to the first entry that is neither string nor number, normally the nil past
// its end. index must count from the bottom of the stack, since each pushed entry would shift one
// counted from the top.
std::vector<std::string> strings(lua_State* L, int index) {
  std::vector<std::string> out;
  for (int i = 1;; ++i) {
    lua_rawgeti(L, index, i);
    size_t n = 0;
    const char* s = lua_tolstring(L, -1, &n);
    if (!s) {
      lua_pop(L, 1);
      return out;
    }
    out.emplace_back(s, n);
    lua_pop(L, 1);
  }
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

ReloadOutcome reloadModules(engine::Engine& engine, const std::vector<std::string>& paths) {
  ReloadOutcome outcome;
  script::ScriptHost* host = script::ScriptHost::instance();
  if (!host || !host->runtime()) return outcome;
  lua_State* L = host->runtime()->state();
  const int top = lua_gettop(L);
  const auto began = std::chrono::steady_clock::now();
  try {
    if (luaL_loadbuffer(L, RELOAD, sizeof RELOAD - 1, "=reload") != 0) throw engine::HostError(lua_tostring(L, -1));
    lua_createtable(L, static_cast<int>(paths.size()), 0);
    for (size_t i = 0; i < paths.size(); ++i) {
      lua_pushlstring(L, paths[i].data(), paths[i].size());
      lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    // The call takes the chunk and the path list off the stack, so its two results land at top + 1
    // and top + 2.
    script::protectedCall(L, 1, 2);
    outcome.reloaded = strings(L, top + 1);
    outcome.failed = strings(L, top + 2);
    if (!outcome.reloaded.empty()) {
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
      char took[32];
      std::snprintf(took, sizeof took, " (%.2f ms)", ms);
      engine::Log::info("[reload] " + joined(outcome.reloaded) + " reloaded in place" + took);
    }
    // The global is pushed even when it is nil; lua_settop below clears whatever is left here,
    // also after an exception.
    lua_getglobal(L, "OnReload");
    if (!outcome.reloaded.empty() && lua_isfunction(L, -1)) {
      lua_pushvalue(L, top + 1);
      script::protectedCall(L, 1, 0);
    }
  } catch (const std::exception& e) {
    // OnReload raised: the modules are in, the game's handler is not.
    engine::Log::error(std::string("[reload] OnReload: ") + e.what());
  }
  lua_settop(L, top);
  for (const std::string& error : outcome.failed) {
    engine::Log::error("[reload] kept the old module: " + error);
    engine.errorNotice().hold(error);
  }
  // An earlier error stays up when a change touched no module: after hero.lua failed, saving
  // notes.txt leaves both lists empty and releases nothing. One failure beside a success keeps the
  // notice too.
  if (outcome.failed.empty() && !outcome.reloaded.empty()) engine.errorNotice().release();
  if (outcome.reloaded.empty() && outcome.failed.empty())
    engine::Log::info("[reload] no module of the game came from " + joined(paths) + ": nothing to reload");
  return outcome;
}
