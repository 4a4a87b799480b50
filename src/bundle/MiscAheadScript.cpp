#include "bundle/MiscAheadScript.h"

#include <exception>

#include "bundle/CollectorPause.h"
#include "bundle/DictionaryTables.h"
#include "bundle/Misc.h"
#include "bundle/MiscAhead.h"
#include "platform/script/Callback.h"

namespace {

// Registry: the stage table of the values under way, with these slots; the last three are set when
// the result is committed.
char aheadKey;
enum StageSlot : int {
  LIST = 1,        // the list table made so far
  SCRATCH = 2,     // DictionaryTables' scratch table
  RECORD = 3,      // the result record the list belongs to (light userdata)
  GENERATION = 4,  // the record's list generation at the commit
  MADE = 5,        // how many entries the list table holds
};

// The runtime of the script function that receives the result; null when none does (or its
// runtime has gone).
lua_State* resultState() {
  for (const auto& entry : Misc::callback.entries())
    if (entry.wrapper)
      if (lua_State* L = entry.wrapper->luaFunction.state()) return L;
  return nullptr;
}

void forget(lua_State* L) {
  lua_pushlightuserdata(L, &aheadKey);
  lua_pushnil(L);
  lua_rawset(L, LUA_REGISTRYINDEX);
}

// Pushes the record under way, made when `create`; false (nothing pushed) when there is none.
bool pushStage(lua_State* L, bool create) {
  lua_pushlightuserdata(L, &aheadKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  if (lua_istable(L, -1)) return true;
  lua_pop(L, 1);
  if (!create) return false;
  lua_createtable(L, MADE, 0);
  lua_newtable(L);
  lua_rawseti(L, -2, LIST);
  lua_newtable(L);
  lua_rawseti(L, -2, SCRATCH);
  lua_pushlightuserdata(L, &aheadKey);
  lua_pushvalue(L, -2);
  lua_rawset(L, LUA_REGISTRYINDEX);
  return true;
}

class ScriptAhead : public MiscAhead {
 public:
  void restart() override {
    made_ = 0;
    shapes_.clear();
    failed_ = false;
    if (lua_State* L = resultState()) forget(L);
  }

  void make(const DescriptionDictionary* dics, size_t count) override {
    lua_State* L = resultState();
    if (!L || failed_) return;
    Batch batch{this, dics, count};
    CollectorPause pause(L);
    // Protected: a frame is no place for a script error or a C++ exception to surface; what fails
    // here is left to the first read of the list, which raises it to the script.
    if (lua_cpcall(L, &ScriptAhead::run, &batch) != 0) {
      lua_pop(L, 1);
      batch.failed = true;
    }
    if (batch.failed) {
      failed_ = true;
      forget(L);
    }
  }

  void commit(const std::shared_ptr<MiscINFO>& info) override {
    lua_State* L = resultState();
    shapes_.clear();  // they point into the chunks the list was moved out of
    if (!L) return;
    if (failed_ || made_ == 0 || !pushStage(L, false)) {
      forget(L);
      return;
    }
    lua_pushlightuserdata(L, info.get());
    lua_rawseti(L, -2, RECORD);
    lua_pushnumber(L, static_cast<lua_Number>(info->listGeneration));
    lua_rawseti(L, -2, GENERATION);
    lua_pushnumber(L, static_cast<lua_Number>(made_));
    lua_rawseti(L, -2, MADE);
    lua_pop(L, 1);
  }

 private:
  struct Batch {
    ScriptAhead* self;
    const DescriptionDictionary* dics;
    size_t count;
    bool failed = false;
  };

  static int run(lua_State* L) {
    Batch& b = *static_cast<Batch*>(lua_touserdata(L, 1));
    try {
      pushStage(L, true);
      const int stage = lua_gettop(L);
      lua_rawgeti(L, stage, LIST);
      const int list = lua_gettop(L);
      lua_rawgeti(L, stage, SCRATCH);
      DictionaryTables tables(L, lua_gettop(L), b.self->shapes_);
      for (size_t i = 0; i < b.count; ++i) {
        tables.push(b.dics[i]);
        lua_rawseti(L, list, static_cast<int>(++b.self->made_));
      }
    } catch (const std::exception&) {
      b.failed = true;
    }
    return 0;
  }

  size_t made_ = 0;
  DictionaryTables::Shapes shapes_;
  bool failed_ = false;
};

ScriptAhead scriptAhead;

}  // namespace

void installMiscAhead() { Misc::ahead = &scriptAhead; }

bool takeAheadList(lua_State* L, const MiscINFO& info, size_t& made) {
  if (!pushStage(L, false)) return false;
  const int stage = lua_gettop(L);
  lua_rawgeti(L, stage, RECORD);
  const bool mine = lua_touserdata(L, -1) == static_cast<const void*>(&info);
  lua_rawgeti(L, stage, GENERATION);
  const bool current = lua_tonumber(L, -1) == static_cast<lua_Number>(info.listGeneration);
  lua_rawgeti(L, stage, MADE);
  made = static_cast<size_t>(lua_tonumber(L, -1));
  lua_pop(L, 3);
  if (!mine || !current || made > info.list.size()) {
    lua_pop(L, 1);
    return false;
  }
  lua_rawgeti(L, stage, LIST);
  lua_remove(L, stage);
  forget(L);
  return true;
}
