// Script binding of Misc.INFO, a plain record with New. `list` crosses as an array of Lua tables, one
// per description dictionary: member name → value (numbers, booleans, strings, boxed 64-bit integers,
// nested dictionaries as tables), and `__types` mapping each member name to its type name (one such
// table for the dictionaries of one shape in a list: it is read, not written).
#include <type_traits>

#include "bundle/CollectorPause.h"
#include "bundle/DictionaryTables.h"
#include "bundle/MiscAheadScript.h"
#include "bundle/MiscINFO.h"
#include "platform/script/Adapt.h"
#include "platform/script/Binder.h"
#include "platform/script/RegistryTable.h"
#include "platform/script/Value.h"
#include "bundle/MiscINFOList.lua.h"

namespace {
using script::field;
using script::push;

constexpr const char* TYPES_KEY = DictionaryTables::TYPES_KEY;

// Deep nesting ends in a script error rather than a stack overflow.
void reserveStack(lua_State* L) {
  if (!lua_checkstack(L, 6)) throw script::ScriptError("stack overflow (description dictionary nested too deep)");
}

DescriptionDictionary toDictionary(lua_State* L, int idx);

// The type name kept in __types, or the one the Lua value suggests.
DescriptionValue toValue(lua_State* L, int idx, std::optional<std::string> type) {
  auto named = [&](const char* fallback) { return type ? *type : std::string(fallback); };
  switch (lua_type(L, idx)) {
    case LUA_TBOOLEAN:
      return {named("bool"), lua_toboolean(L, idx) != 0};
    case LUA_TSTRING:
      return {named("string"), *script::get<std::string>(L, idx)};
    case LUA_TNUMBER:
      return {named("double"), static_cast<double>(lua_tonumber(L, idx))};
    case LUA_TTABLE:
      return {named("Array"), std::make_shared<DescriptionDictionary>(toDictionary(L, idx))};
    default:
      if (script::boxedKind(L, idx) == 1) return {named("SInt64"), *script::get<int64_t>(L, idx)};
      if (script::boxedKind(L, idx) == 2) return {named("UInt64"), *script::get<uint64_t>(L, idx)};
      script::raise(L, std::string("a dictionary value cannot be a ") + luaL_typename(L, idx));
  }
}

DescriptionDictionary toDictionary(lua_State* L, int idx) {
  reserveStack(L);
  DescriptionDictionary dic;
  lua_getfield(L, idx, TYPES_KEY);
  int types = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, idx) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING) {
      std::string name = lua_tostring(L, -2);
      if (name != TYPES_KEY) {
        std::optional<std::string> type;
        if (lua_istable(L, types)) {
          lua_getfield(L, types, name.c_str());
          if (lua_type(L, -1) == LUA_TSTRING) type = lua_tostring(L, -1);
          lua_pop(L, 1);
        }
        dic.set(name, toValue(L, lua_gettop(L), type));
      }
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return dic;
}

// The tables made for each record's list, by the record's userdata: {generation, table, lists
// replaced anywhere when it was last handed out}.
char listTablesKey;

void pushListTables(lua_State* L) { script::pushRegistryTable(L, &listTablesKey, "k"); }

// Wraps the records' __index: a read of `list` whose last answer still holds (no list replaced since)
// is answered in Lua from the table above, so that the JIT compiles a loop over info.list[i]; any
// other read goes to the host as before.
// The Lua side: MiscINFOList.lua.

// Runs when the class completes (its first use), as its objects' metatable then exists.
void installListRead(lua_State* L, int) {
  push(L, std::make_shared<MiscINFO>());
  lua_getmetatable(L, -1);
  const int mt = lua_gettop(L);
  if (luaL_loadbuffer(L, luasource::MiscINFOList.data(), luasource::MiscINFOList.size(), "=Misc.INFO.list") != 0) lua_error(L);
  lua_getfield(L, mt, "__index");
  pushListTables(L);
  lua_pushnumber(L, static_cast<lua_Number>(reinterpret_cast<uintptr_t>(&MiscINFO::listsReplaced)));
  lua_call(L, 3, 1);
  lua_setfield(L, mt, "__index");
  lua_pop(L, 2);
}

// The same table on every read until the list is replaced, so that a loop over info.list[i] reads
// one conversion of the list.
int l_get_list(lua_State* L) {
  const MiscINFO& info = script::self<MiscINFO>(L);
  pushListTables(L);
  const int tables = lua_gettop(L);
  lua_pushvalue(L, 1);
  lua_rawget(L, tables);
  if (lua_istable(L, -1)) {
    lua_rawgeti(L, -1, 1);
    const bool current = lua_tonumber(L, -1) == static_cast<lua_Number>(info.listGeneration);
    lua_pop(L, 1);
    if (current) {
      lua_pushnumber(L, static_cast<lua_Number>(MiscINFO::listsReplaced));
      lua_rawseti(L, -2, 3);
      lua_rawgeti(L, -1, 2);
      return 1;
    }
  }
  lua_pop(L, 1);
  // The tables of the list before are let go first, so that the collector need not walk them again.
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  lua_rawset(L, tables);
  // What was made while the job ran is taken over; the rest is made now.
  size_t made = 0;
  if (!takeAheadList(L, info, made)) lua_createtable(L, static_cast<int>(info.list.size()), 0);
  const int list = lua_gettop(L);
  if (made < info.list.size()) {
    CollectorPause pause(L);
    lua_newtable(L);
    DictionaryTables::Shapes shapes;
    DictionaryTables tables(L, lua_gettop(L), shapes);
    for (size_t i = made; i < info.list.size(); ++i) {
      tables.push(info.list[i]);
      lua_rawseti(L, list, static_cast<int>(i + 1));
    }
  }
  lua_settop(L, list);
  lua_pushvalue(L, 1);
  lua_createtable(L, 3, 0);
  lua_pushnumber(L, static_cast<lua_Number>(info.listGeneration));
  lua_rawseti(L, -2, 1);
  lua_pushvalue(L, list);
  lua_rawseti(L, -2, 2);
  lua_pushnumber(L, static_cast<lua_Number>(MiscINFO::listsReplaced));
  lua_rawseti(L, -2, 3);
  lua_rawset(L, tables);
  return 1;
}

// An array of tables as the getter gives them; nil empties the list.
int l_set_list(lua_State* L) {
  MiscINFO& info = script::self<MiscINFO>(L);
  std::vector<DescriptionDictionary> list;
  if (!lua_isnil(L, 2)) {
    if (!lua_istable(L, 2)) script::argError(L, 2, "table of dictionaries");
    int n = static_cast<int>(lua_objlen(L, 2));
    for (int k = 1; k <= n; ++k) {
      lua_rawgeti(L, 2, k);
      if (!lua_istable(L, -1)) script::raise(L, "entry " + std::to_string(k) + " is not a table");
      list.push_back(toDictionary(L, lua_gettop(L)));
      lua_pop(L, 1);
    }
  }
  info.list = std::move(list);
  info.listReplaced();
  return 0;
}

int l_new(lua_State* L) {
  push(L, std::make_shared<MiscINFO>());
  return 1;
}

using K = script::Kind;

// The kind of `list`, for the API reference.
struct Dictionaries {
  static std::string describe(lua_State*) { return "table of dictionaries"; }
};

const script::Member members[] = {
    field<&MiscINFO::a>("a"),
    field<&MiscINFO::b>("b"),
    field<&MiscINFO::bytes>("bytes"),
    field<&MiscINFO::textureFormat>("textureFormat"),
    {"list", K::Field, &l_get_list, &l_set_list, script::typed<Dictionaries>},
    field<&MiscINFO::flag>("flag"),
};
}  // namespace

const script::MemberDoc infoDocs[] = {
    {"New", "An empty record."},
    {"a", "The texture's width."},
    {"b", "The texture's height."},
    {"bytes", "The texture's pixels (the block decoder's output) or its raw image bytes."},
    {"textureFormat", "The texture's format code."},
    {"list", "One table per description dictionary, with __types naming each member's type; one table until the next result."},
    {"flag", "Whether bytes are block-decoder output."},
};

void bindMiscINFO(lua_State* L) {
  installMiscAhead();
  script::registerClass(L, {.name = "INFO",
                            .table = "Misc",
                            .kind = script::ClassKind::Plain,
                            .type = script::typeOf<MiscINFO>(),
                            .construct = &l_new,
                            .constructTypes = script::typed<std::shared_ptr<MiscINFO>()>,
                            .members = members,
                            .completed = &installListRead,
                            .doc = "A decode job's result: the texture's size, its bytes and format, and the description dictionaries of the bundle.",
                            .docs = infoDocs});
}
