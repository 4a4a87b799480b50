#include "platform/script/FrameDispatch.h"

#include <lua.hpp>

#include <string_view>

#include "platform/engine/Engine.h"
#include "platform/engine/FastPathHits.h"
#include "platform/engine/HostError.h"
#include "platform/engine/Log.h"
#include "platform/engine/Trace.h"
#include "platform/script/Call.h"
#include "platform/script/CallbackTrace.h"
#include "platform/script/FfiCall.h"
#include "platform/script/FrameDispatch.lua.h"
#include "platform/script/Runtime.h"

namespace script {
namespace {

using Pass = engine::Component::Pass;

constexpr std::string_view LOOP_FRAME = "\n\tFrameDispatch:";
constexpr Pass MOMENTS[] = {engine::Component::FixedUpdatePass, engine::Component::UpdatePass,
                            engine::Component::LateUpdatePass};

// What the loop says when it gives back control early (FrameDispatch.lua).
enum Why { DONE = 0, CHANGED = 1, FAILED = 2, ONE_BY_ONE = 3 };

const char* momentName(Pass pass) {
  switch (pass) {
    case engine::Component::FixedUpdatePass: return "onFixedUpdate";
    case engine::Component::LateUpdatePass: return "onLateUpdate";
    default: return "onUpdate";
  }
}

void callRoutine(Pass pass, engine::Component& c) {
  switch (pass) {
    case engine::Component::FixedUpdatePass: return c.fixedUpdate();
    case engine::Component::LateUpdatePass: return c.lateUpdate();
    default: return c.update();
  }
}

// The standing handler's traceback without the loop's own frames (its protected call and the
// loop), so that it reads as that of a call made from C.
int momentTraceback(lua_State* L) {
  tracebackHandler(L);
  size_t n = 0;
  const char* s = lua_tolstring(L, -1, &n);
  if (!s) return 1;
  const std::string_view text(s, n);
  const size_t loop = text.rfind(LOOP_FRAME);
  if (loop == std::string_view::npos || loop == 0) return 1;
  const size_t above = text.rfind("\n\t", loop - 1);
  const size_t cut = above != std::string_view::npos && text.compare(above, 5, "\n\t[C]") == 0 ? above : loop;
  lua_pushlstring(L, s, cut);
  return 1;
}

// What the loop calls through the FFI in a profile: neither runs Lua.
uint64_t traceNow() { return engine::trace::now(); }
void traceRecord(uint32_t name, uint64_t start, uint64_t end, uint32_t calls) {
  FfiCallScope ffiCall;
  engine::trace::record(name, start, end, calls);
}

int newRef(lua_State* L) {
  lua_newtable(L);
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

}  // namespace

FrameDispatch::FrameDispatch(lua_State* L) : L_(L), engine_(engine::Engine::current()) {
  const int top = lua_gettop(L);
  tables_ = newRef(L);
  lua_pushcfunction(L, momentTraceback);
  handler_ = luaL_ref(L, LUA_REGISTRYINDEX);
  if (luaL_loadbuffer(L, luasource::FrameDispatch.data(), luasource::FrameDispatch.size(), FrameDispatch::CHUNK) != 0 ||
      (lua_getglobal(L, "require"), lua_pushliteral(L, "ffi"), lua_pcall(L, 1, 1, 0)) != 0 ||
      (lua_pushlightuserdata(L, &view_), lua_pushlightuserdata(L, &epoch_),
       lua_pushlightuserdata(L, const_cast<uint32_t*>(Ref::releaseCounter())),
       lua_pushlightuserdata(L, reinterpret_cast<void*>(&traceNow)),
       lua_pushlightuserdata(L, reinterpret_cast<void*>(&traceRecord)), lua_pcall(L, 6, 1, 0)) != 0 ||
      (lua_rawgeti(L, LUA_REGISTRYINDEX, tables_), lua_pcall(L, 1, 1, 0)) != 0) {
    std::string why = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_settop(L, top);
    throw engine::HostError("cannot set up the frame's moments: " + why);
  }
  for (Pass pass : MOMENTS) {
    Moment& m = moments_[pass];
    m.fns = newRef(L);
    m.selves = newRef(L);
    m.names = newRef(L);
    lua_pushvalue(L, -1);
    for (int ref : {m.fns, m.selves, m.names}) lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushinteger(L, withSelf(pass));
    if (lua_pcall(L, 4, 1, 0) != 0) {
      std::string why = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
      lua_settop(L, top);
      throw engine::HostError("cannot set up the frame's moments: " + why);
    }
    m.loop = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  lua_settop(L, top);
}

// The VM closes after this: its tables go with it.
FrameDispatch::~FrameDispatch() {
  for (Client* c : clients_)
    if (c) c->leftDispatch();
  if (engine_ && engine::Engine::current() == engine_) engine_->forgetBatch(*this);
}

FrameDispatch* FrameDispatch::current() {
  Runtime* r = enabled ? Runtime::main() : nullptr;
  return r ? r->frameDispatch() : nullptr;
}

uint32_t FrameDispatch::add(Client& client) {
  uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<uint32_t>(clients_.size());
    clients_.push_back(nullptr);
    states_.push_back(0);
    isDirty_.push_back(false);
  }
  clients_[slot] = &client;
  states_[slot] = 0;
  changed(slot);
  return slot;
}

void FrameDispatch::remove(uint32_t slot) {
  clients_[slot] = nullptr;
  states_[slot] = 0;
  free_.push_back(slot);
  changed(slot);  // lets go of its function and table
}

void FrameDispatch::changed(uint32_t slot) {
  ++epoch_;
  if (isDirty_[slot]) return;
  isDirty_[slot] = true;
  dirty_.push_back(slot);
}

// Every slot again after a release anywhere (a function still held by a callback may be gone) and
// when a profile starts (the names).
void FrameDispatch::sync() {
  if (releasesSeen_ != Ref::releases() || traced_ != engine::trace::on) {
    releasesSeen_ = Ref::releases();
    traced_ = engine::trace::on;
    for (uint32_t slot = 1; slot < clients_.size(); ++slot)
      if (clients_[slot]) changed(slot);
  }
  if (dirty_.empty()) return;
  lua_State* L = L_;
  const int top = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, tables_);
  for (Pass pass : MOMENTS)
    for (int ref : {moments_[pass].fns, moments_[pass].selves, moments_[pass].names}) lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  for (uint32_t slot : dirty_) {
    isDirty_[slot] = false;
    syncSlot(slot, top + 1);
  }
  dirty_.clear();
  lua_settop(L, top);
}

// At base: the tables, then each moment's fns, selves and names.
void FrameDispatch::syncSlot(uint32_t slot, int base) {
  lua_State* L = L_;
  const int at = static_cast<int>(slot);
  Client* c = clients_[slot];
  if (c) c->frameTable().push(L);
  else lua_pushnil(L);
  lua_rawseti(L, base, at);
  int index = base + 1;
  for (Pass pass : MOMENTS) {
    const int fns = index++, selves = index++, names = index++;
    const TableEventAction* action = c ? &c->frameCallback(pass) : nullptr;
    const WrapperBase* w = action && *action ? action->loneWrapper() : nullptr;
    const bool plain = w && w->luaState == L && w->luaFunction.ref() > 0 && (!w->callsWithSelf || w->luaSelf.valid());
    if (plain) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, w->luaFunction.ref());
      if (engine::trace::on) {
        lua_pushnumber(L, callbackTraceName(L, lua_gettop(L), w->luaFunction.ref(), momentName(pass)));
        lua_rawseti(L, names, at);
      }
      lua_rawseti(L, fns, at);
      if (w->callsWithSelf) w->luaSelf.push(L);
      else lua_pushnil(L);
      lua_rawseti(L, selves, at);
      setSelfForm(slot, pass, w->callsWithSelf);
    } else {
      // Called by the client's own routine: one set otherwise; nothing to call when unset.
      if (action && *action) lua_pushboolean(L, 0);
      else lua_pushnil(L);
      lua_rawseti(L, fns, at);
      lua_pushnil(L);
      lua_rawseti(L, selves, at);
      setSelfForm(slot, pass, false);
    }
  }
}

void FrameDispatch::setSelfForm(uint32_t slot, Pass pass, bool on) {
  const uint8_t bit = withSelf(pass);
  states_[slot] = static_cast<uint8_t>(on ? states_[slot] | bit : states_[slot] & ~bit);
}

// Each call from C, going back to the frame as the loop does when something changed.
size_t FrameDispatch::oneByOne(Pass pass, const uint32_t* slots, size_t count, size_t from) {
  for (size_t k = from; k < count; ++k) {
    Client* c = clients_[slots[k]];
    if (!c || !(states_[slots[k]] & CALLED)) continue;
    const uint32_t epoch = epoch_, releases = Ref::releases();
    callRoutine(pass, c->asComponent());
    if (epoch_ != epoch || Ref::releases() != releases) return k + 1;
  }
  return count;
}

size_t FrameDispatch::run(Pass pass, const uint32_t* slots, size_t count, size_t from) {
  const Moment& m = moments_[pass];
  lua_State* L = L_;
  // A debugger's line hook would see every line of the loop, with the JIT off: while one is set,
  // calls are made as before it. A lone call (an idle bot's one behaviour) costs less from C than
  // the loop's entry, whose tables a frame after a sleep finds out of the cache.
  if (count - from == 1 || lua_gethook(L)) [[unlikely]]
    return oneByOne(pass, slots, count, from);
  while (from < count) {
    sync();
    const uint32_t epoch = epoch_, releases = Ref::releases();
    const int top = lua_gettop(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, m.loop);
    // Each call's error is reported, never passed on, so each has a handler, inside a script too.
    lua_rawgeti(L, LUA_REGISTRYINDEX, handler_);
    lua_pushboolean(L, engine::trace::on);
    ++engine::fastPathHits.frameLoopRuns;
    view_ = {slots, states_.data(), static_cast<uint32_t>(from), static_cast<uint32_t>(count)};
    const int status = scriptPcall(L, 2, 3, standingHandler());
    view_ = {};
    if (status != 0) [[unlikely]] {
      // The loop itself failed (out of memory): the rest of the run goes one by one.
      engine::Log::error(std::string("[frame] ") + momentName(pass) + ": " + takeCallError(L));
      lua_settop(L, top);
      return oneByOne(pass, slots, count, from);
    }
    const auto at = static_cast<size_t>(lua_tointeger(L, top + 1));
    const auto why = static_cast<Why>(lua_tointeger(L, top + 2));
    if (why == FAILED) {
      lua_settop(L, top + 3);
      const std::string message = takeCallError(L);
      if (Client* c = clients_[slots[at - 1]]) c->frameError(momentName(pass), message);
    }
    lua_settop(L, top);
    from = at;
    if (why == ONE_BY_ONE) {
      if (Client* c = clients_[slots[at]]) callRoutine(pass, c->asComponent());
      from = at + 1;
    }
    if (why == CHANGED || epoch_ != epoch || Ref::releases() != releases) return from;
  }
  return count;
}

}  // namespace script
