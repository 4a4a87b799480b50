#include "player/ApiReference.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <vector>

#include "boot/LuaFileUtils.h"
#include "boot/ScriptSurface.h"
#include "platform/script/Binder.h"
#include "platform/script/CallbackTypes.h"
#include "platform/script/Runtime.h"
#include "platform/script/Signature.h"
#include "player/Options.h"

namespace {

struct ApiMember {
  std::string name;
  script::Kind kind;
  bool writable;
  bool described;
  std::string arguments;  // after self
  std::string result;     // a field's type
};

struct ApiClass {
  std::string name;  // dotted path
  script::ClassKind kind;
  bool constructible;
  std::vector<ApiMember> members;
};

struct ApiCallback {
  std::string name;
  std::string arguments;
  std::string result;
};

struct Api {
  std::vector<ApiClass> classes;
  std::vector<ApiCallback> callbacks;
};

template <class Tag, class R, class... A>
ApiCallback describeCallback(lua_State* L, script::Callback<Tag, R, A...>*) {
  return {Tag::name, script::kindsOf<A...>(L), script::kindOf<R>(L)};
}

// A runtime started the way the player starts one, with the whole surface registered.
Api readApi() {
  std::shared_ptr<LuaFileUtils> loader = LuaFileUtils::New();
  Api api;
  {
    script::Runtime runtime(*loader, {.openLuaSocket = false});
    lua_State* L = runtime.state();
    registerScriptSurface(L);
    std::map<std::string, size_t> at;
    for (const script::RegisteredClass& rc : script::registeredClasses(L)) {
      auto [it, added] = at.emplace(rc.scriptName, api.classes.size());
      if (added) api.classes.push_back({rc.scriptName, rc.kind, rc.constructible, {}});
      ApiClass& c = api.classes[it->second];
      c.constructible = c.constructible || rc.constructible;
      for (const script::Member& m : rc.members) {
        ApiMember am{m.name, m.kind, m.setter != nullptr, false, "", ""};
        if (const script::Signature* s = script::signatureOf(m.fn)) {
          am.described = true;
          am.arguments = s->arguments(L);
          am.result = s->result(L);
        }
        c.members.push_back(std::move(am));
      }
    }
#define LUAHOST_DESCRIBE_CALLBACK(row, Name, ...) \
  api.callbacks.push_back(describeCallback(L, static_cast<script::Name*>(nullptr)));
    LUAHOST_CALLBACK_TYPES(LUAHOST_DESCRIBE_CALLBACK)
#undef LUAHOST_DESCRIBE_CALLBACK
  }
  loader->Dispose();
  return api;
}

bool isField(script::Kind k) { return k == script::Kind::Field || k == script::Kind::StaticField; }
bool isClassWide(script::Kind k) { return k == script::Kind::Static || k == script::Kind::StaticField; }

const char* kindText(const ApiMember& m) {
  switch (m.kind) {
    case script::Kind::Method: return "method";
    case script::Kind::Static: return "class function";
    case script::Kind::Field: return m.writable ? "field, read-write" : "field, read-only";
    case script::Kind::StaticField: return m.writable ? "class field, read-write" : "class field, read-only";
  }
  return "?";
}

const char* classKindText(const ApiClass& c) {
  switch (c.kind) {
    case script::ClassKind::Plain: return c.constructible ? "class, objects made with `New`" : "class";
    case script::ClassKind::Component: return "component class (`obj:AddComponent(Class)`)";
    case script::ClassKind::Static: return "library table";
  }
  return "?";
}

std::string orDash(const std::string& s) { return s.empty() ? "—" : "`" + s + "`"; }

// A script kind as a language-server type.
std::string lsType(std::string kind) {
  if (kind.empty() || kind == "?") return "any";
  if (kind.size() > 7 && kind.compare(kind.size() - 7, 7, " or nil") == 0) return lsType(kind.substr(0, kind.size() - 7)) + "|nil";
  if (kind.rfind("table of ", 0) == 0) return lsType(kind.substr(9)) + "[]";
  if (kind == "int64" || kind == "uint64") return "integer";
  return kind;
}

std::string lsFunction(const std::string& self, const ApiMember& m) {
  if (!m.described) return "fun(...): any";
  std::string out = "fun(";
  std::string sep;
  if (!self.empty()) {
    out += "self: " + self;
    sep = ", ";
  }
  size_t start = 0;
  int n = 0;
  while (!m.arguments.empty() && start <= m.arguments.size()) {
    size_t end = m.arguments.find(", ", start);
    if (end == std::string::npos) end = m.arguments.size();
    out += sep + "a" + std::to_string(++n) + ": " + lsType(m.arguments.substr(start, end - start));
    sep = ", ";
    start = end + 2;
  }
  out += ")";
  if (!m.result.empty()) out += ": " + lsType(m.result);
  return out;
}

// The class path of a callback type's owner ("LuaFileUtils.X" belongs to Script.LuaFileUtils).
std::string ownerPath(const Api& api, const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  std::string owner = name.substr(0, dot);
  for (const ApiClass& c : api.classes)
    if (c.name == owner || (c.name.size() > owner.size() && c.name.compare(c.name.size() - owner.size(), owner.size(), owner) == 0 &&
                            c.name[c.name.size() - owner.size() - 1] == '.'))
      return c.name;
  return owner;
}

// The tables above a dotted path, outermost first ("Engine", "Engine.UI" for "Engine.UI.Text").
std::vector<std::string> parentsOf(const std::string& path) {
  std::vector<std::string> out;
  for (size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', dot + 1)) out.push_back(path.substr(0, dot));
  return out;
}

}  // namespace

std::string apiMarkdown() {
  Api api = readApi();
  std::string out =
      "# Script API\n\n"
      "What luahost registers for scripts: every class with its members, and every callback type. "
      "Written by `luahost api` from the binder's tables; `luahost api --luals FILE` and "
      "`luahost api --luacheck FILE` write the same as editor definitions and a luacheck configuration.\n\n"
      "A *method* is called `obj:name(...)`, a *class function* `Class.name(...)`; a *field* is read as "
      "`obj.name`, a *class field* as `Class.name`. Wherever a callback is taken, a Lua function or "
      "`{fn, self}` will do. A dash: a function whose types the binder does not record.\n\n";
  for (const ApiClass& c : api.classes) {
    out += "## `" + c.name + "`\n\n" + classKindText(c) + "\n\n";
    if (c.members.empty()) continue;
    out += "| Member | Kind | Arguments | Result or type |\n|---|---|---|---|\n";
    for (const ApiMember& m : c.members) {
      std::string args = isField(m.kind) ? "" : (m.described ? (m.arguments.empty() ? "()" : "`" + m.arguments + "`") : "—");
      std::string result = m.described ? orDash(m.result) : "—";
      out += "| `" + m.name + "` | " + kindText(m) + " | " + args + " | " + result + " |\n";
    }
    out += "\n";
  }
  out += "## Callback types\n\n| Type | Arguments | Result |\n|---|---|---|\n";
  for (const ApiCallback& cb : api.callbacks)
    out += "| `" + cb.name + "` | " + (cb.arguments.empty() ? "()" : "`" + cb.arguments + "`") + " | " + orDash(cb.result) + " |\n";
  return out;
}

std::string apiLuaLanguageServer() {
  Api api = readApi();
  std::string out = "---@meta\n-- The luahost script API, written by `luahost api --luals`.\n\n";
  std::map<std::string, bool> declared;
  auto declare = [&](const std::string& path) {
    if (declared[path]) return;
    declared[path] = true;
    out += path + " = {}\n";
  };
  for (const ApiClass& c : api.classes)
    for (const std::string& p : parentsOf(c.name))
      if (!std::any_of(api.classes.begin(), api.classes.end(), [&](const ApiClass& o) { return o.name == p; })) declare(p);
  out += "\n";
  for (const ApiClass& c : api.classes) {
    out += "---@class " + c.name + "\n";
    for (const ApiMember& m : c.members) {
      if (isField(m.kind)) out += "---@field " + m.name + " " + lsType(m.described ? m.result : "") + "\n";
      else out += "---@field " + m.name + " " + lsFunction(m.kind == script::Kind::Method ? c.name : "", m) + "\n";
    }
    if (c.constructible) out += "---@field New fun(...): " + c.name + "\n";
    for (const ApiCallback& cb : api.callbacks)
      if (ownerPath(api, cb.name) == c.name) out += "---@field " + cb.name.substr(cb.name.rfind('.') + 1) + " fun(fn: function, self?: table): userdata\n";
    declared[c.name] = true;
    out += c.name + " = {}\n\n";
  }
  return out;
}

std::string apiLuacheck() {
  Api api = readApi();
  // A tree of the host's tables: what a script may read of a global, and write where a class field
  // is read-write.
  struct Node {
    std::map<std::string, Node> fields;
    bool writable = false;
  };
  Node root;
  auto at = [&](const std::string& path) -> Node& {
    Node* n = &root;
    size_t start = 0;
    while (true) {
      size_t dot = path.find('.', start);
      n = &n->fields[path.substr(start, dot == std::string::npos ? std::string::npos : dot - start)];
      if (dot == std::string::npos) return *n;
      start = dot + 1;
    }
  };
  for (const ApiClass& c : api.classes) {
    Node& cls = at(c.name);
    if (c.constructible) cls.fields["New"];
    for (const ApiMember& m : c.members)
      if (isClassWide(m.kind)) cls.fields[m.name].writable = m.writable;
  }
  for (const ApiCallback& cb : api.callbacks) {
    std::string owner = ownerPath(api, cb.name);
    if (!owner.empty()) at(owner).fields[cb.name.substr(cb.name.rfind('.') + 1)];
  }
  std::string out =
      "-- The luahost host globals for luacheck, written by `luahost api --luacheck`.\n"
      "-- Use: luacheck --config THIS_FILE src/\n"
      "std = \"luajit\"\n"
      "-- The functions the host calls, and the globals a game defines at its top level.\n"
      "globals = { \"Main\", \"OnSceneLoaded\", \"OnQuit\", \"bind\", \"onExternalInterface\" }\n"
      "allow_defined_top = true\n"
      "ignore = { \"131\" }  -- a top-level function of the game that only the host calls\n"
      "read_globals = {\n";
  std::function<void(const Node&, const std::string&)> write = [&](const Node& n, const std::string& indent) {
    for (const auto& [name, child] : n.fields) {
      out += indent + "[\"" + name + "\"] = {";
      if (child.writable) out += " read_only = false,";
      if (!child.fields.empty()) {
        out += " fields = {\n";
        write(child, indent + "  ");
        out += indent + "}";
      }
      out += " },\n";
    }
  };
  write(root, "  ");
  out += "}\n";
  return out;
}

int writeApi(const ApiOptions& options) {
  auto save = [](const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary);
    file << text;
    file.close();
    if (!file) {
      std::fprintf(stderr, "luahost: cannot write %s\n", path.c_str());
      return false;
    }
    return true;
  };
  if (options.luals.empty() && options.luacheck.empty()) {
    std::fputs(apiMarkdown().c_str(), stdout);
    return 0;
  }
  if (!options.luals.empty() && !save(options.luals, apiLuaLanguageServer())) return 1;
  if (!options.luacheck.empty() && !save(options.luacheck, apiLuacheck())) return 1;
  return 0;
}
