/*
 * Starts a script runtime, registers the whole script surface in it and copies what the binder
 * knows into plain strings, so the result stays valid after the runtime is gone. Registrations
 * under one script name are merged into one class, and documentation is attached only when the
 * members are complete. The remaining functions work on that result: they take kinds texts apart,
 * name arguments and list gaps in the documentation.
 */
#include "player/ApiModel.h"

#include <algorithm>
#include <map>
#include <memory>

#include "boot/LuaFileUtils.h"
#include "boot/ScriptSurface.h"
#include "platform/script/CallbackTypes.h"
#include "platform/script/DeclaredTypes.h"
#include "platform/script/Runtime.h"

namespace {

// The unnamed pointer only lets the compiler deduce Tag, R and A; it is passed as null and never
// read.
template <class Tag, class R, class... A>
ApiCallback describeCallback(lua_State* L, script::Callback<Tag, R, A...>*) {
  using CB = script::Callback<Tag, R, A...>;
  return {Tag::name, {script::kindsOf<A...>(L), script::kindOf<R>(L)}, script::typeName(L, script::typeOf<CB>())};
}

// The declared forms, else the adapter's description of fn.
std::vector<ApiForm> formsOf(lua_State* L, script::Forms declared, lua_CFunction fn) {
  // Declared forms replace the adapter's signature rather than add to it. The result is empty when
  // nothing is declared and fn is null or has no signature, which the writers show as a dash or as
  // "any".
  std::vector<ApiForm> out;
  for (const script::Signature& s : declared) out.push_back({s.arguments(L), s.result(L)});
  if (out.empty() && fn)
    if (const script::Signature* s = script::signatureOf(fn)) out.push_back({s->arguments(L), s->result(L)});
  return out;
}

// A method and a class function of the same name differ in kind, so both stay. A member counts as
// writable when it has a setter.
void addMember(lua_State* L, ApiClass& c, const script::Member& m) {
  // The first member of a name and kind wins, as in the binder.
  for (const ApiMember& have : c.members)
    if (have.name == m.name && have.kind == m.kind) return;
  c.members.push_back({m.name, m.kind, m.setter != nullptr, formsOf(L, m.types, m.fn)});
}

// The names of "path, front".
std::vector<std::string> splitNames(const char* names) {
  // For "path, front" the first comma is at 4, giving "path"; the next part starts at 5, skips the
  // space to 6 and gives "front". A null text gives no names.
  std::vector<std::string> out;
  std::string all = names ? names : "";
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find(',', start);
    if (end == std::string::npos) end = all.size();
    size_t first = all.find_first_not_of(' ', start);
    out.push_back(all.substr(first, end - first));
    start = end + 1;
  }
  return out;
}

// An entry applies to every member of its name, whatever the kind. The first non-empty text wins,
// for the class as for a member.
void addDocs(ApiClass& c, const char* classDoc, std::span<const script::MemberDoc> docs) {
  if (classDoc && c.doc.empty()) c.doc = classDoc;
  for (const script::MemberDoc& d : docs) {
    bool found = false;
    for (ApiMember& m : c.members)
      if (m.name == d.member) {
        // Set before the check for an existing text, so a second entry for a documented member is
        // ignored but not reported as stray.
        found = true;
        if (!m.doc.empty()) continue;
        m.doc = d.text ? d.text : "";
        m.params = splitNames(d.params);
      }
    if (!found) c.strayDocs.push_back(d.member);
  }
}

}  // namespace

// "string, number" is cut at 6 and resumes at 8; the last part moves start to 16, past the size of
// 14, and ends the loop. An empty text gives no kinds. The cut ignores nesting, so a single kind
// must not contain a comma followed by a space.
std::vector<std::string> splitKinds(const std::string& kinds) {
  std::vector<std::string> out;
  for (size_t start = 0; !kinds.empty() && start <= kinds.size();) {
    size_t end = kinds.find(", ", start);
    if (end == std::string::npos) end = kinds.size();
    out.push_back(kinds.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

std::string paramName(const ApiMember& m, int n) {
  return n >= 1 && static_cast<size_t>(n) <= m.params.size() ? m.params[n - 1] : "a" + std::to_string(n);
}

std::vector<std::string> missingDocs(const Api& api) {
  std::vector<std::string> out;
  for (const ApiClass& c : api.classes) {
    if (c.doc.empty()) out.push_back(c.name + ": no description of the class");
    for (const std::string& stray : c.strayDocs) out.push_back(c.name + "." + stray + ": documented, but no such member");
    for (const ApiMember& m : c.members) {
      std::string at = c.name + "." + m.name;
      if (m.doc.empty()) out.push_back(at + ": no description");
      // The names must cover the longest form: with forms "string" and "string, boolean" two names
      // are expected. Fields and members without forms expect none, so names given for them are
      // reported too.
      size_t arity = 0;
      if (!isField(m.kind))
        for (const ApiForm& f : m.forms) arity = std::max(arity, splitKinds(f.arguments).size());
      if (m.params.size() != arity)
        out.push_back(at + ": " + std::to_string(m.params.size()) + " argument names for " + std::to_string(arity) +
                      " arguments");
    }
  }
  return out;
}

bool isField(script::Kind k) { return k == script::Kind::Field || k == script::Kind::StaticField; }
bool isClassWide(script::Kind k) { return k == script::Kind::Static || k == script::Kind::StaticField; }

Api readApi() {
  std::shared_ptr<LuaFileUtils> loader = LuaFileUtils::New();
  Api api;
  {
    // The runtime is built on the loader, so this block ends, and destroys it, before the loader
    // is disposed.
    script::Runtime runtime(*loader, {.openLuaSocket = false});
    lua_State* L = runtime.state();
    registerScriptSurface(L);
    // Holds indexes, not pointers, because api.classes may move its elements as it grows.
    std::map<std::string, size_t> at;
    struct Docs {
      size_t at;
      const char* classDoc;
      std::span<const script::MemberDoc> members;
    };
    std::vector<Docs> docs;
    for (const script::RegisteredClass& rc : script::registeredClasses(L)) {
      // The size before the push is the new class's index. A repeated name finds the earlier
      // entry, and the class keeps the kind of its first registration.
      auto [it, added] = at.emplace(rc.scriptName, api.classes.size());
      if (added) api.classes.push_back({rc.scriptName, rc.kind, false, {}});
      ApiClass& c = api.classes[it->second];
      // Only the first registration with a constructor adds "New", so a class merged from several
      // lists it once.
      if (rc.construct && !c.constructible) {
        c.constructible = true;
        c.members.push_back({"New", script::Kind::Static, false, formsOf(L, rc.constructTypes, rc.construct)});
      }
      for (const script::Member& m : rc.members) addMember(L, c, m);
      for (const script::Member& m : rc.componentMembers) addMember(L, c, m);
      // Served members bypass addMember's duplicate check, and with no function to look up, their
      // types are known only when declared.
      for (const script::ServedMember& m : rc.served)
        c.members.push_back({m.name, m.kind, m.writable, formsOf(L, m.types, nullptr)});
      // Applied once every registration of the class is in: a later one may add members.
      docs.push_back({it->second, rc.doc, rc.docs});
      docs.push_back({it->second, nullptr, rc.componentDocs});
    }
    for (const Docs& d : docs) addDocs(api.classes[d.at], d.classDoc, d.members);
// Expands once per row of the callback table; the typed null pointer selects the describeCallback
// instance.
#define LUAHOST_DESCRIBE_CALLBACK(row, Name, ...) \
  api.callbacks.push_back(describeCallback(L, static_cast<script::Name*>(nullptr)));
    LUAHOST_CALLBACK_TYPES(LUAHOST_DESCRIBE_CALLBACK)
#undef LUAHOST_DESCRIBE_CALLBACK
  }
  loader->Dispose();
  return api;
}
