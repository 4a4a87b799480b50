/*
 * Turns frames of a stopped Lua state into JSON and runs client expressions inside them. begin()
 * fixes the state and the level that frame id 1 stands for; scopes() then hands out numbered
 * references, which variables() and setVariable() resolve through entries_, and describe() adds a
 * new reference for a value that can be opened further. Expressions run against a temporary table
 * holding copies of the frame's variables, and changed locals are copied back after a successful
 * run. end() drops the references and must run while the Lua state is still alive.
 */
#include "debug/LuaInspector.h"

#include <lua.hpp>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "platform/script/FrameDispatch.h"

using nlohmann::json;

namespace debug {
namespace {

// The stack as scripts know it: below a frame's callback lie the host's loop and the protected call
// it makes (FrameDispatch.h), which are left out.
int scriptDepth(lua_State* L) {
  lua_Debug ar;
  int level = 0;
  // The walk goes from the running function (level 0) outwards and ends at the first function of
  // the dispatch chunk. With a script function at 0, the C function of the protected call at 1 and
  // the loop at 2, the result is 1, so one frame is shown. Without such a chunk the full depth
  // comes back.
  for (; lua_getstack(L, level, &ar); ++level) {
    lua_getinfo(L, "S", &ar);
    if (std::strcmp(ar.source, script::FrameDispatch::CHUNK) != 0) continue;
    lua_Debug above;
    if (level > 0 && lua_getstack(L, level - 1, &above) && lua_getinfo(L, "S", &above) && *above.what == 'C') return level - 1;
    return level;
  }
  return level;
}

constexpr int kMaxChildren = 1000;       // a table bigger than this shows its first entries
constexpr size_t kMaxText = 4096;        // a value's text in the client

// Makes a relative index stay valid while more values are pushed: with five values on the stack,
// -1 becomes 5. Pseudo-indices such as the registry and the globals lie at or below
// LUA_REGISTRYINDEX and must pass unchanged.
int absolute(lua_State* L, int idx) { return idx > 0 || idx <= LUA_REGISTRYINDEX ? idx : lua_gettop(L) + idx + 1; }

// The Lua API does not grow the stack by itself when C code pushes, so this runs before a group of
// pushes. A refusal becomes an exception whose text can reach the client.
void needStack(lua_State* L, int n) {
  if (!lua_checkstack(L, n)) throw std::runtime_error("the script's stack is full");
}

// Lua reports its internal slots under names in parentheses, such as "(*temporary)", which are no
// script variables. An empty name passes here, so a caller that cannot use one has to test for it.
bool usableName(const char* name) { return name && name[0] != '(' ; }

// tostring without the script's globals: __tostring when there is one, else the type and address.
int toText(lua_State* L) {
  // Runs under the lua_pcall in textOf, with the value as argument 1, so a __tostring that raises
  // unwinds to there and not through C++ frames.
  if (luaL_callmeta(L, 1, "__tostring")) return 1;
  lua_pushfstring(L, "%s: %p", luaL_typename(L, 1), lua_topointer(L, 1));
  return 1;
}

std::string clip(std::string s) {
  if (s.size() > kMaxText) s.resize(kMaxText), s += "...";
  return s;
}

std::string quoted(std::string_view s) {
  std::string out = "\"";
  // The limit counts input bytes; escapes can make the result longer than kMaxText.
  for (char c : s.substr(0, kMaxText)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
        // escaped as control characters, breaking UTF-8 text. Byte 1 becomes \1.
        if (static_cast<unsigned char>(c) < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\%d", c);
          out += esc;
        } else {
          out += c;
        }
    }
  }
  // The dots stand outside the closing quote, which tells a shortened string from one that itself
  // ends in dots.
  out += s.size() > kMaxText ? "\"..." : "\"";
  return out;
}

std::string textOf(lua_State* L, int idx) {
  idx = absolute(L, idx);
  needStack(L, 3);
  switch (lua_type(L, idx)) {
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return lua_toboolean(L, idx) ? "true" : "false";
    case LUA_TNUMBER: {
      // lua_tostring converts a number in place, so it works on a copy; otherwise the script's own
      // stack slot, or a key in use by lua_next, would turn into a string.
      lua_pushvalue(L, idx);
      std::string s = lua_tostring(L, -1);
      lua_pop(L, 1);
      return s;
    }
    case LUA_TSTRING: {
      size_t n = 0;
      const char* s = lua_tolstring(L, idx, &n);
      return quoted({s, n});
    }
    case LUA_TFUNCTION: {
      lua_Debug ar;
      lua_pushvalue(L, idx);
      lua_getinfo(L, ">S", &ar);
      if (*ar.what == 'C') return "function (native)";
      return std::string("function ") + (ar.source[0] == '@' ? ar.source + 1 : ar.short_src) + ":" +
             std::to_string(ar.linedefined);
    }
    default: break;
  }
  lua_pushcfunction(L, toText);
  lua_pushvalue(L, idx);
  if (lua_pcall(L, 1, 1, 0) != 0) {
    std::string why = lua_isstring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    return clip(std::string(luaL_typename(L, idx)) + " (tostring raised: " + why + ")");
  }
  // __tostring may return something that is no string, such as a table; the type name then serves
  // as the text.
  std::string s = lua_isstring(L, -1) ? lua_tostring(L, -1) : luaL_typename(L, idx);
  lua_pop(L, 1);
  return clip(s);
}

// Pushes the field getters of a host object (the upvalue "getters" of its metatable's __index) and
// returns true, or pushes nothing and returns false.
bool pushGetters(lua_State* L, int idx) {
  needStack(L, 4);
  if (!lua_getmetatable(L, idx)) return false;
  lua_pushliteral(L, "__index");
  // A raw read, so a metatable that has a metatable of its own runs no script code here.
  lua_rawget(L, -2);
  if (lua_isfunction(L, -1)) {
    for (int i = 1;; ++i) {
      const char* name = lua_getupvalue(L, -1, i);
      if (!name) break;
      if (std::strcmp(name, "getters") == 0 && lua_istable(L, -1)) {
        // The stack holds metatable, __index function, getters. lua_replace moves the getters into
        // the metatable's slot and the pop removes the function, which leaves exactly the one
        // value the caller expects.
        lua_replace(L, -3);
        lua_pop(L, 1);
        return true;
      }
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 2);
  return false;
}

bool expandable(lua_State* L, int idx) {
  if (lua_istable(L, idx)) return true;
  if (lua_type(L, idx) != LUA_TUSERDATA || !pushGetters(L, idx)) return false;
  lua_pop(L, 1);
  return true;
}

lua_Debug frameAt(lua_State* L, int level) {
  lua_Debug ar{};
  if (!lua_getstack(L, level, &ar)) throw std::runtime_error("no such stack frame");
  return ar;
}

// The environment's metamethods. Upvalue 1 names the frame's locals and upvalues: one of them that
// is nil reads as nil and is written in the environment, not in the globals (a strict game's globals
// raise on unknown names).
int envIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  // A declared name reaches this point when its value is nil, because a table cannot store nil.
  // Returning no result makes it read as nil, so a local x that is nil hides a global x.
  if (lua_toboolean(L, -1)) return 0;
  lua_pushvalue(L, 2);
  lua_gettable(L, LUA_GLOBALSINDEX);
  return 1;
}

int envNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  const bool declared = lua_toboolean(L, -1);
  // Drops the looked-up mark so that the key and value lie on top, as both setters need. The raw
  // set does not enter this metamethod again and puts the value where writeBack looks for it.
  lua_settop(L, 3);
  if (declared) lua_rawset(L, 1);
  else lua_settable(L, LUA_GLOBALSINDEX);
  return 0;
}

// Pushes the environment an expression sees at `level`: the frame's locals and its function's
// upvalues over the globals (reads that miss and writes of new names go to the globals).
void pushFrameEnv(lua_State* L, int level) {
  needStack(L, 8);
  lua_newtable(L);
  const int env = lua_gettop(L);
  lua_newtable(L);
  const int declared = lua_gettop(L);
  auto take = [&](const char* name) {  // the value on top, under that name
    if (usableName(name) && *name) {
      lua_pushstring(L, name);
      lua_pushboolean(L, 1);
      lua_rawset(L, declared);
      // Storing nil removes the key, so a nil local also clears the value an upvalue of the same
      // name left before it. The mark in declared is what still records the name.
      lua_setfield(L, env, name);
    } else {
      lua_pop(L, 1);
    }
  };
  if (level >= 0) {
    lua_Debug ar = frameAt(L, level);
    lua_getinfo(L, "f", &ar);
    for (int i = 1;; ++i) {  // upvalues first: a local of the same name shadows them
      const char* name = lua_getupvalue(L, -1, i);
      if (!name) break;
      take(name);
    }
    lua_pop(L, 1);
    for (int i = 1;; ++i) {
      const char* name = lua_getlocal(L, &ar, i);
      if (!name) break;
      take(name);
    }
  }
  lua_createtable(L, 0, 2);
  lua_pushvalue(L, declared);
  lua_pushcclosure(L, envIndex, 1);
  lua_setfield(L, -2, "__index");
  lua_pushvalue(L, declared);
  lua_pushcclosure(L, envNewIndex, 1);
  lua_setfield(L, -2, "__newindex");
  // Attached after the copying, since lua_setfield in take honours metamethods and would send new
  // names through envNewIndex. The closures keep the declared table alive once lua_settop has
  // dropped it from the stack.
  lua_setmetatable(L, env);
  lua_settop(L, env);
}

// Writes locals the expression changed back into the frame; env at index env. Raw reads only: a
// metamethod that raised here would jump over the host's own frames.
void writeBack(lua_State* L, int level, int env) {
  lua_Debug ar = frameAt(L, level);
  for (int i = 1;; ++i) {
    const char* name = lua_getlocal(L, &ar, i);
    if (!name) break;
    if (usableName(name)) {
      lua_pushstring(L, name);
      lua_rawget(L, env);
      // Tables compare by identity: a field changed inside a local table needs no write, as the
      // frame and the environment share that table.
      if (!lua_rawequal(L, -1, -2)) {
        // lua_setlocal pops the value it writes; the copy keeps the stack the same on both paths,
        // so the two pops below fit either one.
        lua_pushvalue(L, -1);
        lua_setlocal(L, &ar, i);
      }
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
}

// Compiles an expression ("return EXPR", or a statement when that fails); pushes the function.
void compile(lua_State* L, const std::string& expression) {
  needStack(L, 2);
  // "x" compiles as "return x" and gives a value. "x = 5" is no valid return, so it compiles as a
  // statement on the second try. When both fail, the client gets the message of the second.
  const std::string asExpression = "return " + expression;
  if (luaL_loadbuffer(L, asExpression.data(), asExpression.size(), "=(evaluate)") == 0) return;
  lua_pop(L, 1);
  if (luaL_loadbuffer(L, expression.data(), expression.size(), "=(evaluate)") == 0) return;
  std::string why = lua_tostring(L, -1);
  lua_pop(L, 1);
  throw std::runtime_error(why);
}

// Runs an expression in the frame at level (-1: the globals only); pushes its first result.
void evaluateAt(lua_State* L, int level, const std::string& expression) {
  pushFrameEnv(L, level);
  const int env = lua_gettop(L);
  try {
    compile(L, expression);
  } catch (...) {
    // compile has popped its own message, but the environment is still on the stack and has to go
    // before the exception leaves.
    lua_settop(L, env - 1);
    throw;
  }
  // lua_setfenv pops the table it is given, so it gets a copy; the original stays at env for
  // writeBack.
  lua_pushvalue(L, env);
  lua_setfenv(L, -2);
  // One result is requested, so a statement that returns nothing yields nil. After an error
  // writeBack is skipped: locals assigned before the error keep their old values in the frame,
  // while changes to globals or table fields remain.
  if (lua_pcall(L, 0, 1, 0) != 0) {
    std::string why = lua_isstring(L, -1) ? lua_tostring(L, -1) : std::string("(error object is a ") + luaL_typename(L, -1) + " value)";
    lua_settop(L, env - 1);
    throw std::runtime_error(why);
  }
  if (level >= 0) writeBack(L, level, env);
  lua_remove(L, env);
}

// "[3]" names the number key 3, any other name the string key.
void pushKey(lua_State* L, const std::string& name) {
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
    char* end = nullptr;
    const double n = std::strtod(name.c_str() + 1, &end);
    // The number must reach up to the closing bracket. For "[3]" strtod stops at index 2, which is
    // size - 1, and the key is the number 3; for "[abc]" it stops early and the whole text is a
    // string key.
    if (end == name.c_str() + name.size() - 1) {
      lua_pushnumber(L, n);
      return;
    }
  }
  lua_pushlstring(L, name.data(), name.size());
}

// The name of a global that holds the function on top (a function the host called by its global
// name has no name of its own in the stack); pops the function.
std::string globalNameOf(lua_State* L) {
  std::string found;
  // The name is a mere extra in the stack trace, so a full stack gives an empty name instead of an
  // exception.
  if (!lua_checkstack(L, 3)) {
    lua_pop(L, 1);
    return found;
  }
  const int fn = lua_gettop(L);
  lua_pushnil(L);
  // The loop goes on after a match, because lua_next pops its last key when it reaches the end;
  // just the function is then left for the final pop.
  while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
    if (found.empty() && lua_type(L, -2) == LUA_TSTRING && lua_rawequal(L, -1, fn)) found = lua_tostring(L, -2);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return found;
}

int setIndexed(lua_State* L) {  // (object, key, value): object[key] = value, through its metatable
  lua_settable(L, 1);
  return 0;
}

}  // namespace

void LuaInspector::begin(lua_State* L, int baseLevel) {
  // Releases what an earlier stop still holds before L_ changes, since registry references have to
  // be returned through the state they came from.
  end();
  L_ = L;
  base_ = baseLevel;
}

void LuaInspector::end() {
  if (L_)
    for (const Entry& e : entries_)
      if (e.kind == Entry::Value) luaL_unref(L_, LUA_REGISTRYINDEX, e.ref);
  entries_.clear();
  L_ = nullptr;
}

int LuaInspector::levelOf(int frameId) const {
  if (!L_) throw std::runtime_error("the game is running; pause it first");
  lua_Debug ar;
  // Ids count from 1 at the stop's base level: with base_ 2, frame 3 is level 4.
  const int level = base_ + frameId - 1;
  if (frameId < 1 || !lua_getstack(L_, level, &ar)) throw std::runtime_error("no stack frame " + std::to_string(frameId));
  return level;
}

int LuaInspector::remember(Entry entry) {
  entries_.push_back(entry);
  // The reference is the entry's index plus one, because the protocol uses 0 for a value without
  // children.
  return static_cast<int>(entries_.size());
}

const LuaInspector::Entry& LuaInspector::entryOf(int reference) const {
  if (!L_) throw std::runtime_error("the game is running; pause it first");
  if (reference < 1 || static_cast<size_t>(reference) > entries_.size())
    throw std::runtime_error("no variables with reference " + std::to_string(reference));
  return entries_[static_cast<size_t>(reference) - 1];
}

json LuaInspector::stackTrace(int startFrame, int levels) const {
  if (!L_) throw std::runtime_error("the game is running; pause it first");
  json frames = json::array();
  lua_Debug ar;
  int total = 0;
  const int end = scriptDepth(L_);
  // total goes on counting past the requested page, as the client needs the full number of frames.
  for (int level = base_; level < end && lua_getstack(L_, level, &ar); ++level, ++total) {
    const int id = level - base_ + 1;
    // startFrame is the number of frames to skip: 20 with levels 20 gives ids 21 to 40. A levels
    // of 0 or less sets no limit.
    if (id <= startFrame || (levels > 0 && static_cast<int>(frames.size()) >= levels)) continue;
    lua_getinfo(L_, "nSl", &ar);
    json frame = {{"id", id}, {"line", std::max(ar.currentline, 0)}, {"column", ar.currentline > 0 ? 1 : 0}};
    std::string name;
    // A function called from C has no name in the stack, so the globals are searched for it.
    // lua_getinfo pushes the function and globalNameOf pops it.
    if (!ar.name && *ar.what == 'L') {
      lua_getinfo(L_, "f", &ar);
      name = globalNameOf(L_);
    }
    if (!name.empty()) {
    } else if (ar.name) name = ar.name;
    else if (*ar.what == 'm') name = "main chunk";
    else if (*ar.what == 'C') name = "(native)";
    else name = std::string("function ") + ar.short_src + ":" + std::to_string(ar.linedefined);
    frame["name"] = name;
    if (ar.source[0] == '@') {
      std::string_view gamePath = ar.source + 1;
      frame["source"] = {{"name", std::string(gamePath)}, {"path", sourcePath_(gamePath)}};
    } else {
      frame["presentationHint"] = "subtle";
    }
    frames.push_back(std::move(frame));
  }
  return {{"stackFrames", frames}, {"totalFrames", total}};
}

json LuaInspector::scopes(int frameId) {
  const int level = levelOf(frameId);
  json scopes = json::array();
  scopes.push_back({{"name", "Locals"}, {"presentationHint", "locals"}, {"expensive", false},
                    {"variablesReference", remember({Entry::Locals, level})}});
  scopes.push_back({{"name", "Upvalues"}, {"expensive", false}, {"variablesReference", remember({Entry::Upvalues, level})}});
  scopes.push_back({{"name", "Globals"}, {"expensive", true}, {"variablesReference", remember({Entry::Globals, level})}});
  return {{"scopes", scopes}};
}

// Leaves the stack as it found it. Children are not followed here but get a reference of their
// own, so a table that contains itself does not lead to endless descent. The registry reference
// keeps the value alive until end().
json LuaInspector::describe(const std::string& name, int idx) {
  idx = absolute(L_, idx);
  json v = {{"name", name}, {"value", textOf(L_, idx)}, {"type", luaL_typename(L_, idx)}, {"variablesReference", 0}};
  if (expandable(L_, idx)) {
    lua_pushvalue(L_, idx);
    v["variablesReference"] = remember({Entry::Value, 0, luaL_ref(L_, LUA_REGISTRYINDEX)});
  }
  return v;
}

json LuaInspector::variables(int reference) {
  // A copy, because describe() appends to entries_ and may move the vector's storage.
  const Entry entry = entryOf(reference);
  const int top = lua_gettop(L_);
  needStack(L_, 8);
  json list = json::array();
  struct Child {
    bool numeric;
    double number;
    std::string name;
    json value;
  };
  std::vector<Child> children;
  auto keyName = [&](int key) -> Child {
    if (lua_type(L_, key) == LUA_TNUMBER) {
      lua_pushvalue(L_, key);
      std::string text = lua_tostring(L_, -1);
      lua_pop(L_, 1);
      return {true, lua_tonumber(L_, key), "[" + text + "]", {}};
    }
    if (lua_type(L_, key) == LUA_TSTRING) return {false, 0, lua_tostring(L_, key), {}};
    return {false, 0, "[" + textOf(L_, key) + "]", {}};
  };
  switch (entry.kind) {
    case Entry::Locals:
    case Entry::Upvalues: {
      lua_Debug ar = frameAt(L_, entry.level);
      if (entry.kind == Entry::Locals) {
        for (int i = 1;; ++i) {
          const char* name = lua_getlocal(L_, &ar, i);
          if (!name) break;
          if (usableName(name)) {
            // A later local of the same name shadows the earlier one.
            std::erase_if(children, [&](const Child& c) { return c.name == name; });
            children.push_back({false, 0, name, describe(name, -1)});
          }
          lua_pop(L_, 1);
        }
      } else {
        lua_getinfo(L_, "f", &ar);
        for (int i = 1;; ++i) {
          const char* name = lua_getupvalue(L_, -1, i);
          if (!name) break;
          children.push_back({false, 0, name, describe(*name ? name : "?", -1)});
          lua_pop(L_, 1);
        }
        lua_pop(L_, 1);
      }
      for (auto& c : children) list.push_back(std::move(c.value));
      return {{"variables", list}};
    }
    case Entry::Globals: lua_pushvalue(L_, LUA_GLOBALSINDEX); break;
    case Entry::Value: lua_rawgeti(L_, LUA_REGISTRYINDEX, entry.ref); break;
  }
  const int object = lua_gettop(L_);
  if (lua_istable(L_, object)) {
    lua_pushnil(L_);
    // At the limit the loop ends with a key and value still on the stack; the lua_settop below
    // clears them. lua_next has no defined order, so which entries of a larger table appear is not
    // fixed either.
    while (lua_next(L_, object) != 0 && children.size() < kMaxChildren) {
      Child c = keyName(-2);
      c.value = describe(c.name, -1);
      children.push_back(std::move(c));
      lua_pop(L_, 1);
    }
    // Number keys come first and by value, so [2] precedes [10], which sorting by text would
    // reverse. NaN cannot be a table key, so the comparison stays a valid order.
    std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
      if (a.numeric != b.numeric) return a.numeric;
      return a.numeric ? a.number < b.number : a.name < b.name;
    });
  } else if (pushGetters(L_, object)) {
    const int getters = lua_gettop(L_);
    lua_pushnil(L_);
    while (lua_next(L_, getters) != 0 && children.size() < kMaxChildren) {
      if (lua_type(L_, -2) == LUA_TSTRING && lua_isfunction(L_, -1)) {
        std::string name = lua_tostring(L_, -2);
        lua_pushvalue(L_, object);
        // The call replaces the getter and its argument with one result or one error object.
        // Either way a single pop below leaves the key on top for lua_next, and a getter that
        // raises costs one entry, not the list.
        if (lua_pcall(L_, 1, 1, 0) == 0) {
          children.push_back({false, 0, name, describe(name, -1)});
        } else {
          children.push_back({false, 0, name, {{"name", name}, {"value", "(raised: " + textOf(L_, -1) + ")"}, {"variablesReference", 0}}});
        }
      }
      lua_pop(L_, 1);
    }
    std::sort(children.begin(), children.end(), [](const Child& a, const Child& b) { return a.name < b.name; });
  }
  lua_settop(L_, top);
  for (auto& c : children) list.push_back(std::move(c.value));
  return {{"variables", list}};
}

json LuaInspector::evaluate(const std::string& expression, std::optional<int> frameId) {
  if (!L_) throw std::runtime_error("the game is running; pause it to evaluate");
  // Without a frame id the expression runs in the frame of the stop, so its locals are visible.
  const int level = frameId ? levelOf(*frameId) : base_;
  const int top = lua_gettop(L_);
  evaluateAt(L_, level, expression);
  json v = describe("", -1);
  lua_settop(L_, top);
  return {{"result", v["value"]}, {"type", v["type"]}, {"variablesReference", v["variablesReference"]}};
}

json LuaInspector::setVariable(int reference, const std::string& name, const std::string& value) {
  const Entry entry = entryOf(reference);
  const int top = lua_gettop(L_);
  // The new value is itself an expression: for a local or upvalue it sees the variables of that
  // frame, for a global or a table field those of the stopped frame.
  evaluateAt(L_, entry.kind == Entry::Value || entry.kind == Entry::Globals ? base_ : entry.level, value);
  const int v = lua_gettop(L_);
  auto fail = [&](const std::string& why) {
    lua_settop(L_, top);
    throw std::runtime_error(why);
  };
  switch (entry.kind) {
    case Entry::Locals: {
      lua_Debug ar = frameAt(L_, entry.level);
      int found = 0;
      for (int i = 1;; ++i) {
        const char* local = lua_getlocal(L_, &ar, i);
        if (!local) break;
        // The last match wins, since a later local shadows an earlier one of the same name; it is
        // the one variables() lists.
        if (name == local) found = i;
        lua_pop(L_, 1);
      }
      if (!found) fail("no local named " + name);
      lua_pushvalue(L_, v);
      lua_setlocal(L_, &ar, found);
      break;
    }
    case Entry::Upvalues: {
      lua_Debug ar = frameAt(L_, entry.level);
      lua_getinfo(L_, "f", &ar);
      int found = 0;
      for (int i = 1;; ++i) {
        const char* up = lua_getupvalue(L_, -1, i);
        if (!up) break;
        if (name == up) found = i;
        lua_pop(L_, 1);
      }
      if (!found) fail("no upvalue named " + name);
      lua_pushvalue(L_, v);
      // Closures that share this upvalue see the new value too.
      lua_setupvalue(L_, -2, found);
      break;
    }
    case Entry::Globals:
    case Entry::Value: {
      // The assignment can run a __newindex that raises, as with strict globals, so it goes
      // through a protected call.
      lua_pushcfunction(L_, setIndexed);
      if (entry.kind == Entry::Globals) lua_pushvalue(L_, LUA_GLOBALSINDEX);
      else lua_rawgeti(L_, LUA_REGISTRYINDEX, entry.ref);
      pushKey(L_, name);
      lua_pushvalue(L_, v);
      if (lua_pcall(L_, 3, 0, 0) != 0) fail(lua_isstring(L_, -1) ? lua_tostring(L_, -1) : "the assignment raised");
      break;
    }
  }
  json d = describe(name, v);
  lua_settop(L_, top);
  return {{"value", d["value"]}, {"type", d["type"]}, {"variablesReference", d["variablesReference"]}};
}

bool LuaInspector::condition(lua_State* L, const std::string& expression, std::string& error) {
  const int top = lua_gettop(L);
  try {
    // Level 0 is right only inside the hook, where the script function is the running one. A
    // condition that assigns to a local changes it in the script as well.
    evaluateAt(L, 0, expression);
  } catch (const std::exception& e) {
    lua_settop(L, top);
    error = e.what();
    return false;
  }
  // Lua's notion of truth: 0 and "" pass, nil and false do not. A condition that is a plain
  // statement yields nil and so does not pass.
  const bool truth = lua_toboolean(L, -1);
  lua_settop(L, top);
  return truth;
}

}  // namespace debug
