/*
 * Starts a script runtime, registers the whole script surface in it and copies the binder's tables
 * into plain strings and flags. Classes are merged by script name, and callback types follow from
 * the macro list. The kind texts are made with the runtime's Lua state, so all reading happens
 * inside the runtime's block. What is returned needs neither the runtime nor the loader.
 */
#include "player/ApiModel.h"

#include <map>
#include <memory>

#include "boot/LuaFileUtils.h"
#include "boot/ScriptSurface.h"
#include "platform/script/CallbackTypes.h"
#include "platform/script/DeclaredTypes.h"
#include "platform/script/Runtime.h"

namespace {

// The pointer serves only to deduce Tag, R and A from the callback type; it is passed as null and
// never read.
template <class Tag, class R, class... A>
ApiCallback describeCallback(lua_State* L, script::Callback<Tag, R, A...>*) {
  using CB = script::Callback<Tag, R, A...>;
  return {Tag::name, {script::kindsOf<A...>(L), script::kindOf<R>(L)}, script::typeName(L, script::typeOf<CB>())};
}

// The declared forms, else the adapter's description of fn.
std::vector<ApiForm> formsOf(lua_State* L, script::Forms declared, lua_CFunction fn) {
  std::vector<ApiForm> out;
  for (const script::Signature& s : declared) out.push_back({s.arguments(L), s.result(L)});
  // The adapter is asked only when nothing was declared; if it has no signature either, the list
  // stays empty, which means the types are unknown.
  if (out.empty() && fn)
    if (const script::Signature* s = script::signatureOf(fn)) out.push_back({s->arguments(L), s->result(L)});
  return out;
}

void addMember(lua_State* L, ApiClass& c, const script::Member& m) {
  // The first member of a name and kind wins, as in the binder.
  for (const ApiMember& have : c.members)
    if (have.name == m.name && have.kind == m.kind) return;
  c.members.push_back({m.name, m.kind, m.setter != nullptr, formsOf(L, m.types, m.fn)});
}

}  // namespace

// The two tests overlap: a StaticField is both a field and class-wide, a Method neither.
bool isField(script::Kind k) { return k == script::Kind::Field || k == script::Kind::StaticField; }
bool isClassWide(script::Kind k) { return k == script::Kind::Static || k == script::Kind::StaticField; }

Api readApi() {
  std::shared_ptr<LuaFileUtils> loader = LuaFileUtils::New();
  Api api;
  {
    script::Runtime runtime(*loader, {.openLuaSocket = false});
    lua_State* L = runtime.state();
    registerScriptSurface(L);
    // Holds positions rather than pointers, because api.classes may move its elements as it grows.
    std::map<std::string, size_t> at;
    for (const script::RegisteredClass& rc : script::registeredClasses(L)) {
      auto [it, added] = at.emplace(rc.scriptName, api.classes.size());
      if (added) api.classes.push_back({rc.scriptName, rc.kind, false, {}});
      ApiClass& c = api.classes[it->second];
      // Several registrations may share a script name; the first that can construct supplies the
      // one New entry.
      if (rc.construct && !c.constructible) {
        c.constructible = true;
        c.members.push_back({"New", script::Kind::Static, false, formsOf(L, rc.constructTypes, rc.construct)});
      }
      for (const script::Member& m : rc.members) addMember(L, c, m);
      for (const script::Member& m : rc.componentMembers) addMember(L, c, m);
      // Served members have no function to ask, so their forms come from the declared types alone.
      for (const script::ServedMember& m : rc.served)
        c.members.push_back({m.name, m.kind, m.writable, formsOf(L, m.types, nullptr)});
    }
#define LUAHOST_DESCRIBE_CALLBACK(row, Name, ...) \
  api.callbacks.push_back(describeCallback(L, static_cast<script::Name*>(nullptr)));
    LUAHOST_CALLBACK_TYPES(LUAHOST_DESCRIBE_CALLBACK)
#undef LUAHOST_DESCRIBE_CALLBACK
  }
  // The loader is disposed only after the block above has destroyed the runtime that was given it.
  loader->Dispose();
  return api;
}
