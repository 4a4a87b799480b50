#include "bundle/DictionaryTables.h"

#include <type_traits>

namespace {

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
  if (static_cast<size_t>(depth) > shapes_.size()) shapes_.resize(depth, nullptr);
  const DescriptionDictionary*& model = shapes_[depth - 1];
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
