#include "bundle/DictionaryTables.h"

#include <cstdint>
#include <string>
#include <type_traits>

namespace {

// Trees with a builder, at most, in one list; others are made member by member.
constexpr size_t MAX_BUILDERS = 4;
// A builder takes every plain value as a parameter and every nested table's `__types` as an upvalue.
constexpr int MAX_BUILDER_VALUES = 120;
constexpr int MAX_BUILDER_TABLES = 40;

using Nested = std::shared_ptr<DescriptionDictionary>;

const Nested* nestedOf(const DescriptionValue& value) { return std::get_if<Nested>(&value.data); }

// The same tree: names, type names and kinds of value alike at every depth.
bool sameTree(const DescriptionDictionary& a, const DescriptionDictionary& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first || i->second.type != j->second.type ||
        i->second.data.index() != j->second.data.index())
      return false;
    const Nested* x = nestedOf(i->second);
    if (!x) continue;
    const Nested* y = nestedOf(j->second);
    if (bool(*x) != bool(*y) || (*x && !sameTree(**x, **y))) return false;
  }
  return true;
}

// Every byte as a decimal escape: any member name is a safe Lua string literal.
void appendLiteral(std::string& out, const std::string& text) {
  out += '"';
  for (unsigned char c : text) out += '\\' + std::to_string(c);
  out += '"';
}

// The Lua source of a builder: `local T1, T2 = ...; return function(v1, v2) return {...} end`,
// the tables in pre-order. False when the tree is too large for one function or uses the types key.
struct BuilderSource {
  std::string body;
  int values = 0, tables = 0;
  bool fits = true;

  void table(const DescriptionDictionary& dic) {
    const int types = ++tables;
    fits = fits && tables <= MAX_BUILDER_TABLES && values + int64_t(dic.size()) <= MAX_BUILDER_VALUES;
    if (!fits) return;  // before a deep or wide tree is walked any further
    body += '{';
    for (const auto& [name, value] : dic) {
      if (name == DictionaryTables::TYPES_KEY) fits = false;
      body += '[';
      appendLiteral(body, name);
      body += "]=";
      if (const Nested* nested = nestedOf(value)) {
        if (*nested) table(**nested);
        else body += "{}";
      } else {
        body += "v" + std::to_string(++values);
      }
      body += ',';
    }
    body += "__types=T" + std::to_string(types) + '}';
  }

  std::string chunk() const {
    std::string out = "local ", params;
    for (int t = 1; t <= tables; ++t) out += (t > 1 ? ",T" : "T") + std::to_string(t);
    for (int v = 1; v <= values; ++v) params += (v > 1 ? ",v" : "v") + std::to_string(v);
    return out + "=...\nreturn function(" + params + ") return " + body + " end";
  }
};

// Same member names with the same type names, in the same order.
bool sameShape(const DescriptionDictionary& a, const DescriptionDictionary& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
    if (i->first != j->first || i->second.type != j->second.type) return false;
  return true;
}

}  // namespace

DictionaryTables::DictionaryTables(lua_State* L, int scratch, Shapes& shapes)
    : L_(L), scratch_(scratch), shapes_(shapes) {
  lua_pushstring(L, TYPES_KEY);
  typesKey_ = lua_gettop(L);
}

void DictionaryTables::push(const DescriptionDictionary& dic) {
  const int builder = builderFor(dic);
  if (builder < 0) {
    pushDictionary(dic, 1);
    return;
  }
  if (!lua_checkstack(L_, MAX_BUILDER_VALUES + 4)) throw script::ScriptError("stack overflow (description dictionary)");
  lua_rawgeti(L_, scratch_, -1 - builder);
  const int base = lua_gettop(L_);
  // The plain values in the order of the builder's parameters: pre-order, as the source was made.
  auto values = [&](auto& self, const DescriptionDictionary& d) -> void {
    for (const auto& [name, value] : d) {
      if (const Nested* nested = nestedOf(value)) {
        if (*nested) self(self, **nested);
      } else {
        pushValue(value, 1);
      }
    }
  };
  values(values, dic);
  lua_call(L_, lua_gettop(L_) - base, 1);
}

int DictionaryTables::builderFor(const DescriptionDictionary& dic) {
  for (size_t k = 0; k < shapes_.built.size(); ++k)
    if (shapes_.built[k] && sameTree(*shapes_.built[k], dic)) return static_cast<int>(k);
  if (shapes_.built.size() >= MAX_BUILDERS) return -1;
  const int number = static_cast<int>(shapes_.built.size());
  // A tree that cannot have one keeps its slot empty.
  shapes_.built.push_back(makeBuilder(dic, number) ? &dic : nullptr);
  return shapes_.built.back() ? number : -1;
}

bool DictionaryTables::makeBuilder(const DescriptionDictionary& model, int number) {
  BuilderSource source;
  source.table(model);
  if (!source.fits) return false;
  const std::string chunk = source.chunk();
  if (!lua_checkstack(L_, source.tables + 4)) return false;
  if (luaL_loadbuffer(L_, chunk.data(), chunk.size(), "=dictionary") != 0) {
    lua_pop(L_, 1);
    return false;
  }
  // The `__types` tables in pre-order, shared with what pushDictionary makes at the same depths.
  auto types = [&](auto& self, const DescriptionDictionary& d, int depth) -> void {
    pushTypes(d, depth);
    for (const auto& [name, value] : d)
      if (const Nested* nested = nestedOf(value))
        if (*nested) self(self, **nested, depth + 1);
  };
  types(types, model, 1);
  lua_call(L_, source.tables, 1);
  lua_rawseti(L_, scratch_, -1 - number);
  return true;
}

void DictionaryTables::pushValue(const DescriptionValue& value, int depth) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::shared_ptr<DescriptionDictionary>>) {
          if (v) pushDictionary(*v, depth + 1);
          else lua_newtable(L_);
        } else {
          script::push(L_, v);
        }
      },
      value.data);
}

void DictionaryTables::pushDictionary(const DescriptionDictionary& dic, int depth) {
  if (!lua_checkstack(L_, 6)) throw script::ScriptError("stack overflow (description dictionary nested too deep)");
  lua_createtable(L_, 0, static_cast<int>(dic.size()) + 1);
  const int table = lua_gettop(L_);
  for (const auto& [name, value] : dic) {
    lua_pushlstring(L_, name.data(), name.size());
    pushValue(value, depth);
    lua_rawset(L_, table);
  }
  lua_pushvalue(L_, typesKey_);
  pushTypes(dic, depth);
  lua_rawset(L_, table);
}

// The dictionary's `__types` table: the remembered one when the shape is the same.
void DictionaryTables::pushTypes(const DescriptionDictionary& dic, int depth) {
  if (static_cast<size_t>(depth) > shapes_.byDepth.size()) shapes_.byDepth.resize(depth, nullptr);
  const DescriptionDictionary*& model = shapes_.byDepth[depth - 1];
  if (model && sameShape(*model, dic)) {
    lua_rawgeti(L_, scratch_, depth);
    return;
  }
  lua_createtable(L_, 0, static_cast<int>(dic.size()));
  for (const auto& [name, value] : dic) {
    lua_pushlstring(L_, name.data(), name.size());
    lua_pushlstring(L_, value.type.data(), value.type.size());
    lua_rawset(L_, -3);
  }
  lua_pushvalue(L_, -1);
  lua_rawseti(L_, scratch_, depth);
  model = &dic;
}
