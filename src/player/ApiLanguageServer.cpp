// `luahost api --luals`: the API as a definition file for the Lua language server, a class per host
// class with its fields, and each function with ---@param / ---@return (further forms as ---@overload).
#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <vector>

#include "player/ApiModel.h"
#include "player/ApiRules.h"
#include "player/ApiReference.h"

namespace {

// Script kinds as language-server types. A callback kind becomes what a script may pass for it: the
// function of its signature, {fn, self}, or a callback object.
struct LsTypes {
  // Held by reference, so the Api must outlive this object; callback() also returns pointers into
  // its vector.
  const Api& api;

  // A null result is no error: type() then goes on to its later rules with the same text.
  const ApiCallback* callback(const std::string& name) const {
    for (const ApiCallback& cb : api.callbacks)
      if (cb.name == name) return &cb;
    return nullptr;
  }

  // A callback's function type; its arguments have no names of their own.
  std::string fun(const ApiForm& f) const { return fun(ApiMember{}, f); }
  // A member's further form, its arguments named as documented.
  std::string fun(const ApiMember& m, const ApiForm& f, const std::string& self = "") const {
    // With self "Foo", arguments "string, boolean or nil" and result "number", an undocumented
    // member gives "fun(self: Foo, a1: string, a2?: boolean): number". Self isn't counted in n,
    // because documented names start after it.
    std::string out = "fun(";
    if (!self.empty()) out += "self: " + self;
    int n = 0;
    for (const std::string& k : splitKinds(f.arguments)) {
      if (n > 0 || !self.empty()) out += ", ";
      ++n;
      out += param(paramName(m, n), k);
    }
    out += ")";
    std::string results;
    for (const std::string& r : splitKinds(f.result)) results += (results.empty() ? "" : ", ") + type(r);
    return results.empty() ? out : out + ": " + results;
  }

  // "path: string", "front?: boolean", "...: any"
  std::string param(const std::string& name, const std::string& kind) const {
    // A variadic kind drops the argument's name: "any..." becomes "...: any", whatever the
    // documentation calls it.
    if (kind.size() > 3 && kind.compare(kind.size() - 3, 3, "...") == 0) return "...: " + type(kind.substr(0, kind.size() - 3));
    // The 7 is the length of " or nil". For "front" and "boolean or nil" the first 7 of 14
    // characters remain, giving "front?: boolean".
    if (optional(kind)) return name + "?: " + type(kind.substr(0, kind.size() - 7));
    return name + ": " + type(kind);
  }

  static bool optional(const std::string& kind) { return kind.size() > 7 && kind.compare(kind.size() - 7, 7, " or nil") == 0; }

  // The order of the tests matters. The two callback prefixes come before the split at " or ",
  // which would otherwise cut "function or X" in half. The split comes before "table of ", so
  // "table of string or nil" is a list or nil: "string[]|nil".
  std::string type(const std::string& kind) const {
    if (kind.empty() || kind == "?" || kind == "any") return "any";
    // The plain "table" stands for the {fn, self} form, and cb->objects for the callback object.
    // "function for X" below admits the function alone.
    if (kind.rfind("function or ", 0) == 0)
      if (const ApiCallback* cb = callback(kind.substr(12))) return "table|" + cb->objects + "|" + fun(cb->form);
    if (kind.rfind("function for ", 0) == 0)
      if (const ApiCallback* cb = callback(kind.substr(13))) return fun(cb->form);
    // Splits at the first " or " and leaves the rest to the recursion: "string or number or nil"
    // becomes "string|number|nil".
    size_t alternative = kind.find(" or ");
    if (alternative != std::string::npos) return type(kind.substr(0, alternative)) + "|" + type(kind.substr(alternative + 4));
    if (kind.rfind("table of ", 0) == 0) {
      // Here the digit moves at from 9 to 10, where the space is, and the result is
      // "Engine.Vector2[]"; the count is lost. In "table of string" at stays 9 and the last return
      // takes the whole rest.
      size_t at = 9;  // "table of 4 Engine.Vector2"
      while (at < kind.size() && std::isdigit(static_cast<unsigned char>(kind[at]))) ++at;
      if (at > 9 && at < kind.size() && kind[at] == ' ') return type(kind.substr(at + 1)) + "[]";
      return type(kind.substr(9)) + "[]";
    }
    if (kind == "int64" || kind == "uint64") return "integer";
    if (kind == "pointer") return "lightuserdata";
    if (kind == "component class") return "table";
    if (kind == "component") return "Engine.Component";
    if (kind == "dictionaries") return "table<string, any>";  // description dictionaries (Misc.INFO.list)
    // Other kinds pass unchanged, such as "string" or a class's dotted path, which matches the
    // name its ---@class line declares.
    return kind;
  }
};

// Tells whether a name can follow the dot or colon in "function Class.name()". Reserved words and
// names with other characters can't, and need the bracket form.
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
  std::string out = m.doc.empty() ? "" : "---" + m.doc + "\n";
  std::vector<ApiForm> forms = m.forms.empty() ? std::vector<ApiForm>{{"any...", "any"}} : m.forms;
  std::string params;
  int n = 0;
  for (const std::string& k : splitKinds(forms[0].arguments)) {
    ++n;
    std::string p = ls.param(paramName(m, n), k);
    // Takes the text of param() apart again: "front?: boolean" has its colon at 6, so the name is
    // "front?" and the type starts at 8. The question mark stays in the ---@param line but must
    // leave the parameter list, where it isn't valid Lua.
    size_t colon = p.find(':');
    std::string name = p.substr(0, colon);
    bool opt = name.back() == '?';
    if (opt) name.pop_back();
    // An alias replaces the type in this first form only; the overloads below keep the plain kind.
    std::string alias = lsArgumentAlias(c.name, m.name, n);
    out += "---@param " + name + (opt ? "?" : "") + " " + (alias.empty() ? p.substr(colon + 2) : alias) + "\n";
    params += (params.empty() ? "" : ", ") + name;
  }
  for (const std::string& r : splitKinds(forms[0].result)) out += "---@return " + ls.type(r) + "\n";
  // A fun type has no colon syntax, so a method's overload names its self explicitly, typed as the
  // class.
  for (size_t i = 1; i < forms.size(); ++i) out += "---@overload " + ls.fun(m, forms[i], method ? c.name : "") + "\n";
  // The colon form supplies self implicitly. The bracket form is an ordinary assignment, so a
  // method there must list self, with a comma only when other parameters follow.
  if (isLuaName(m.name)) out += "function " + c.name + (method ? ":" : ".") + m.name + "(" + params + ") end\n\n";
  else out += c.name + "[\"" + m.name + "\"] = function(" + std::string(method ? "self" : "") + (method && !params.empty() ? ", " : "") + params + ") end\n\n";
  return out;
}

// The tables above a dotted path, outermost first ("Engine", "Engine.UI" for "Engine.UI.Text").
std::vector<std::string> parentsOf(const std::string& path) {
  std::vector<std::string> out;
  for (size_t dot = path.find('.'); dot != std::string::npos; dot = path.find('.', dot + 1)) out.push_back(path.substr(0, dot));
  return out;
}

}  // namespace

// Writes the aliases first, then the bare parent tables, then each class with its fields followed
// by its functions.
std::string apiLuaLanguageServer() {
  Api api = readApi();
  std::string out = "---@meta\n-- The luahost script API, written by `luahost api --luals`.\n\n" + lsAliases();
  // Classes share parents: "Engine.UI.Text" and "Engine.UI.Image" both lead to "Engine" and
  // "Engine.UI", and each such table is written once.
  std::map<std::string, bool> declared;
  auto declare = [&](const std::string& path) {
    if (declared[path]) return;
    declared[path] = true;
    out += path + " = {}\n";
  };
  // A parent that is itself a registered class is skipped, since the loop below writes its table
  // together with its ---@class line.
  for (const ApiClass& c : api.classes)
    for (const std::string& p : parentsOf(c.name))
      if (!std::any_of(api.classes.begin(), api.classes.end(), [&](const ApiClass& o) { return o.name == p; })) declare(p);
  out += "\n";
  LsTypes ls{api};
  for (const ApiClass& c : api.classes) {
    if (!c.doc.empty()) out += "---" + c.doc + "\n";
    out += "---@class " + c.name + "\n";
    // Collected apart because the ---@field lines must directly follow ---@class, while the
    // functions need the class's table assigned before them.
    std::string functions;
    for (const ApiMember& m : c.members) {
      if (!isField(m.kind)) {
        functions += lsFunctionDefinition(ls, c, m);
        continue;
      }
      std::string type = m.forms.empty() ? "any" : ls.type(m.forms[0].result);
      std::string doc = m.doc.empty() ? "" : " " + m.doc;
      // A name starting with a bracket stands for access by index, which the language server
      // writes as an [integer] field.
      if (m.name.front() == '[') out += "---@field [integer] " + type + doc + "\n";
      else out += "---@field " + m.name + " " + type + doc + "\n";
    }
    declared[c.name] = true;
    out += c.name + " = {}\n\n" + functions;
  }
  return out;
}

