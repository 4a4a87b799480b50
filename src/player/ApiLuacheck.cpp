// `luahost api --luacheck`: the host's globals and their class-wide fields as a luacheck configuration.
#include <functional>
#include <map>

#include "player/ApiModel.h"
#include "player/ApiReference.h"

namespace {

// The class path of a callback type's owner ("LuaFileUtils.X" belongs to Script.LuaFileUtils), or ""
// when no registered class owns it: a display name such as "Engine.Events.EventAction" or
// "Callback<Engine.LoadRequest>" names no table a script can read, and declaring it would hide a
// misspelled global.
std::string ownerPath(const Api& api, const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return "";
  std::string owner = name.substr(0, dot);
  for (const ApiClass& c : api.classes)
    if (c.name == owner || (c.name.size() > owner.size() && c.name.compare(c.name.size() - owner.size(), owner.size(), owner) == 0 &&
                            c.name[c.name.size() - owner.size() - 1] == '.'))
      return c.name;
  return "";
}

}  // namespace

std::string apiLuacheck() {
  Api api = readApi();
  // A tree of the host's tables: what a script may read of a global, and write where a class field
  // is read-write.
  struct Node {
    std::map<std::string, Node> fields;
    bool writable = false;
    std::string doc;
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
    cls.doc = c.doc;
    for (const ApiMember& m : c.members)
      if (isClassWide(m.kind)) {
        Node& member = cls.fields[m.name];
        member.writable = m.writable;
        member.doc = m.doc;
      }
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
      "globals = { \"Main\", \"OnSceneLoaded\", \"OnQuit\", \"OnReload\", \"bind\", \"onExternalInterface\" }\n"
      "allow_defined_top = true\n"
      "ignore = { \"131\" }  -- a top-level function of the game that only the host calls\n"
      "read_globals = {\n";
  std::function<void(const Node&, const std::string&)> write = [&](const Node& n, const std::string& indent) {
    for (const auto& [name, child] : n.fields) {
      if (!child.doc.empty()) out += indent + "-- " + child.doc + "\n";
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

