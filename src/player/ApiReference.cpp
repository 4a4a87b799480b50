#include "player/ApiReference.h"

#include <algorithm>
#include <cctype>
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
#include "platform/script/DeclaredTypes.h"
#include "player/Options.h"

namespace {

// One form of a function (or a field's type as its result), as texts of script kinds.
struct ApiForm {
  std::string arguments;  // after self
  std::string result;     // "" for none
};

struct ApiMember {
  std::string name;
  script::Kind kind;
  bool writable;
  std::vector<ApiForm> forms;  // none: the binder does not know the types
};

struct ApiClass {
  std::string name;  // dotted path
  script::ClassKind kind;
  bool constructible;
  std::vector<ApiMember> members;
};

struct ApiCallback {
  std::string name;
  ApiForm form;
  std::string objects;  // the class of its callback objects
};

struct Api {
  std::vector<ApiClass> classes;
  std::vector<ApiCallback> callbacks;
};

template <class Tag, class R, class... A>
ApiCallback describeCallback(lua_State* L, script::Callback<Tag, R, A...>*) {
  using CB = script::Callback<Tag, R, A...>;
  return {Tag::name, {script::kindsOf<A...>(L), script::kindOf<R>(L)}, script::typeName(L, script::typeOf<CB>())};
}

bool isField(script::Kind k) { return k == script::Kind::Field || k == script::Kind::StaticField; }
bool isClassWide(script::Kind k) { return k == script::Kind::Static || k == script::Kind::StaticField; }

// The declared forms, else the adapter's description of fn.
std::vector<ApiForm> formsOf(lua_State* L, script::Forms declared, lua_CFunction fn) {
  std::vector<ApiForm> out;
  for (const script::Signature& s : declared) out.push_back({s.arguments(L), s.result(L)});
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
      if (added) api.classes.push_back({rc.scriptName, rc.kind, false, {}});
      ApiClass& c = api.classes[it->second];
      if (rc.construct && !c.constructible) {
        c.constructible = true;
        c.members.push_back({"New", script::Kind::Static, false, formsOf(L, rc.constructTypes, rc.construct)});
      }
      for (const script::Member& m : rc.members) addMember(L, c, m);
      for (const script::Member& m : rc.componentMembers) addMember(L, c, m);
      for (const script::ServedMember& m : rc.served)
        c.members.push_back({m.name, m.kind, m.writable, formsOf(L, m.types, nullptr)});
    }
#define LUAHOST_DESCRIBE_CALLBACK(row, Name, ...) \
  api.callbacks.push_back(describeCallback(L, static_cast<script::Name*>(nullptr)));
    LUAHOST_CALLBACK_TYPES(LUAHOST_DESCRIBE_CALLBACK)
#undef LUAHOST_DESCRIBE_CALLBACK
  }
  loader->Dispose();
  return api;
}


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

// The script kinds of a kinds text ("string, number"), one by one.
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

std::string quoted(const std::string& kinds, const char* none) { return kinds.empty() ? none : "`" + kinds + "`"; }

// The cells of a member's forms: "`string` or `string, boolean`"; results once when all forms agree.
std::string argumentsCell(const ApiMember& m) {
  if (isField(m.kind)) return "";
  if (m.forms.empty()) return "—";
  std::string out;
  for (const ApiForm& f : m.forms) out += (out.empty() ? "" : " or ") + quoted(f.arguments, "()");
  return out;
}
std::string resultCell(const ApiMember& m) {
  if (m.forms.empty()) return "—";
  std::vector<std::string> results;
  for (const ApiForm& f : m.forms)
    if (std::find(results.begin(), results.end(), f.result) == results.end()) results.push_back(f.result);
  std::string out;
  for (const std::string& r : results) out += (out.empty() ? "" : " or ") + quoted(r, "none");
  return out;
}

// Script kinds as language-server types. A callback kind becomes what a script may pass for it: the
// function of its signature, {fn, self}, or a callback object.
struct LsTypes {
  const Api& api;

  const ApiCallback* callback(const std::string& name) const {
    for (const ApiCallback& cb : api.callbacks)
      if (cb.name == name) return &cb;
    return nullptr;
  }

  std::string fun(const ApiForm& f, const std::string& self = "") const {
    std::string out = "fun(";
    if (!self.empty()) out += "self: " + self;
    int n = 0;
    for (const std::string& k : splitKinds(f.arguments)) {
      if (n > 0 || !self.empty()) out += ", ";
      ++n;
      out += param(n, k);
    }
    out += ")";
    std::string results;
    for (const std::string& r : splitKinds(f.result)) results += (results.empty() ? "" : ", ") + type(r);
    return results.empty() ? out : out + ": " + results;
  }

  // "a1: string", "a2?: boolean", "...: any"
  std::string param(int n, const std::string& kind) const {
    if (kind.size() > 3 && kind.compare(kind.size() - 3, 3, "...") == 0) return "...: " + type(kind.substr(0, kind.size() - 3));
    if (optional(kind)) return "a" + std::to_string(n) + "?: " + type(kind.substr(0, kind.size() - 7));
    return "a" + std::to_string(n) + ": " + type(kind);
  }

  static bool optional(const std::string& kind) { return kind.size() > 7 && kind.compare(kind.size() - 7, 7, " or nil") == 0; }

  std::string type(const std::string& kind) const {
    if (kind.empty() || kind == "?" || kind == "any") return "any";
    if (kind.rfind("function or ", 0) == 0)
      if (const ApiCallback* cb = callback(kind.substr(12))) return "table|" + cb->objects + "|" + fun(cb->form);
    if (kind.rfind("function for ", 0) == 0)
      if (const ApiCallback* cb = callback(kind.substr(13))) return fun(cb->form);
    size_t alternative = kind.find(" or ");
    if (alternative != std::string::npos) return type(kind.substr(0, alternative)) + "|" + type(kind.substr(alternative + 4));
    if (kind.rfind("table of ", 0) == 0) {
      size_t at = 9;  // "table of 4 Engine.Vector2"
      while (at < kind.size() && std::isdigit(static_cast<unsigned char>(kind[at]))) ++at;
      if (at > 9 && at < kind.size() && kind[at] == ' ') return type(kind.substr(at + 1)) + "[]";
      return type(kind.substr(9)) + "[]";
    }
    if (kind == "int64" || kind == "uint64") return "integer";
    if (kind == "pointer") return "lightuserdata";
    if (kind == "component class") return "table";
    if (kind == "component") return "Engine.Component";
    return kind;
  }
};

bool isLuaName(const std::string& name) {
  static const char* const keywords[] = {"and",   "break", "do",  "else", "elseif", "end",    "false", "for",
                                         "function", "goto", "if", "in", "local", "nil", "not", "or",
                                         "repeat", "return", "then", "true", "until", "while"};
  if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0]))) return false;
  for (char ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '_') return false;
  return std::none_of(std::begin(keywords), std::end(keywords), [&](const char* k) { return name == k; });
}

// A function member as a documented Lua function: its first form with ---@param / ---@return, the
// others as ---@overload.
std::string lsFunctionDefinition(const LsTypes& ls, const ApiClass& c, const ApiMember& m) {
  const bool method = m.kind == script::Kind::Method;
  std::string out;
  std::vector<ApiForm> forms = m.forms.empty() ? std::vector<ApiForm>{{"any...", "any"}} : m.forms;
  std::string params;
  int n = 0;
  for (const std::string& k : splitKinds(forms[0].arguments)) {
    std::string p = ls.param(++n, k);
    size_t colon = p.find(':');
    std::string name = p.substr(0, colon);
    bool opt = name.back() == '?';
    if (opt) name.pop_back();
    out += "---@param " + name + (opt ? "?" : "") + " " + p.substr(colon + 2) + "\n";
    params += (params.empty() ? "" : ", ") + name;
  }
  for (const std::string& r : splitKinds(forms[0].result)) out += "---@return " + ls.type(r) + "\n";
  for (size_t i = 1; i < forms.size(); ++i) out += "---@overload " + ls.fun(forms[i], method ? c.name : "") + "\n";
  if (isLuaName(m.name)) out += "function " + c.name + (method ? ":" : ".") + m.name + "(" + params + ") end\n\n";
  else out += c.name + "[\"" + m.name + "\"] = function(" + std::string(method ? "self" : "") + (method && !params.empty() ? ", " : "") + params + ") end\n\n";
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
      "`{fn, self}` will do; a *callback object* (`Script.Callback.*`) is one made from such a function, "
      "and `a + b`, `a - b` and `a(...)` combine, remove and call them. A dash: a member whose types the "
      "binder does not record. Where a host object, a byte array, a stream or a callback is taken or held, nil "
      "stands for none. A C++ name (`engine::Font`) is a type that has no script class: native code "
      "cannot hand such a value to a script.\n\n";
  for (const ApiClass& c : api.classes) {
    out += "## `" + c.name + "`\n\n" + classKindText(c) + "\n\n";
    if (c.members.empty()) continue;
    out += "| Member | Kind | Arguments | Result or type |\n|---|---|---|---|\n";
    for (const ApiMember& m : c.members)
      out += "| `" + m.name + "` | " + kindText(m) + " | " + argumentsCell(m) + " | " + resultCell(m) + " |\n";
    out += "\n";
  }
  out += "## Callback types\n\nThe functions that native code calls: what a script function given for the type receives "
         "and returns.\n\n| Type | Arguments | Result | Objects |\n|---|---|---|---|\n";
  for (const ApiCallback& cb : api.callbacks)
    out += "| `" + cb.name + "` | " + quoted(cb.form.arguments, "()") + " | " + quoted(cb.form.result, "none") + " | `" +
           cb.objects + "` |\n";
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
  LsTypes ls{api};
  for (const ApiClass& c : api.classes) {
    out += "---@class " + c.name + "\n";
    std::string functions;
    for (const ApiMember& m : c.members) {
      if (!isField(m.kind)) {
        functions += lsFunctionDefinition(ls, c, m);
        continue;
      }
      std::string type = m.forms.empty() ? "any" : ls.type(m.forms[0].result);
      if (m.name.front() == '[') out += "---@field [integer] " + type + "\n";
      else out += "---@field " + m.name + " " + type + "\n";
    }
    declared[c.name] = true;
    out += c.name + " = {}\n\n" + functions;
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
