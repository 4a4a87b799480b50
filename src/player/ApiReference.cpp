/*
 * Renders the script API as one Markdown page and decides which output the command produces. The
 * page is built in a single string: the rules of the first scene, a section with a member table
 * per class, then a table of callback types. Small helpers turn a member's kind, arguments and
 * results into cells. Each of the three generators reads the API for itself, so asking for both
 * files starts a runtime twice.
 */
#include "player/ApiReference.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <vector>

#include "player/ApiModel.h"
#include "player/ApiRules.h"
#include "player/Options.h"

namespace {

// The switch has no default, so a compiler can warn when a new kind is left out; the "?" is
// reached only by a value outside the listed ones.
const char* kindText(const ApiMember& m) {
  switch (m.kind) {
    case script::Kind::Method: return "method";
    case script::Kind::Static: return "class function";
    case script::Kind::Field: return m.writable ? "field, read-write" : "field, read-only";
    case script::Kind::StaticField: return m.writable ? "class field, read-write" : "class field, read-only";
  }
  return "?";
}

// Whether objects can be made with New is mentioned for plain classes only.
const char* classKindText(const ApiClass& c) {
  switch (c.kind) {
    case script::ClassKind::Plain: return c.constructible ? "class, objects made with `New`" : "class";
    case script::ClassKind::Component: return "component class (`obj:AddComponent(Class)`)";
    case script::ClassKind::Static: return "library table";
  }
  return "?";
}

// The substitute for an empty text is written without backticks, so "none" doesn't read as a kind.
std::string quoted(const std::string& kinds, const char* none) { return kinds.empty() ? none : "`" + kinds + "`"; }

// The cells of a member's forms: "`path: string` or `path: string, front: boolean`"; results once
// when all forms agree.
std::string namedKinds(const ApiMember& m, const std::string& kinds) {
  // Counting restarts with each form, so an argument takes its name by position: the first
  // argument of every form shares the first documented name.
  std::string out;
  int n = 0;
  for (const std::string& k : splitKinds(kinds)) {
    out += (n ? ", " : "");
    out += paramName(m, ++n) + ": " + k;
  }
  return out;
}
// Forms "string" and "" with the name "path" give "`path: string` or ()". A field's cell stays
// empty, while a dash marks a function of unknown types.
std::string argumentsCell(const ApiMember& m) {
  if (isField(m.kind)) return "";
  if (m.forms.empty()) return "—";
  std::string out;
  for (const ApiForm& f : m.forms) out += (out.empty() ? "" : " or ") + quoted(namedKinds(m, f.arguments), "()");
  return out;
}
// Equal results are listed once, in the order they first appear. For a field the result is its
// type.
std::string resultCell(const ApiMember& m) {
  if (m.forms.empty()) return "—";
  std::vector<std::string> results;
  for (const ApiForm& f : m.forms)
    if (std::find(results.begin(), results.end(), f.result) == results.end()) results.push_back(f.result);
  std::string out;
  for (const std::string& r : results) out += (out.empty() ? "" : " or ") + quoted(r, "none");
  return out;
}

// A table cell's text: a bar would end the cell.
std::string cell(const std::string& text) {
  // Descriptions pass through here; names and kinds go into the table as they are.
  std::string out;
  for (char ch : text) out += ch == '|' ? std::string("\\|") : std::string(1, ch);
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
      "cannot hand such a value to a script.\n\n" +
      firstGameRules();
  for (const ApiClass& c : api.classes) {
    // The heading's sentence stays open so that a class of callback objects can add how it is
    // called and combined before the blank line.
    out += "## `" + c.name + "`\n\n" + classKindText(c);
    for (const ApiCallback& cb : api.callbacks)
      if (cb.objects == c.name)
        out += "; the objects of callback type `" + cb.name + "`: `obj(" + cb.form.arguments + ")` calls it, `a + b` and `a - b` "
               "add and remove functions";
    out += "\n\n";
    if (!c.doc.empty()) out += c.doc + "\n\n";
    if (c.members.empty()) continue;
    out += "| Member | Kind | Arguments | Result or type | Description |\n|---|---|---|---|---|\n";
    for (const ApiMember& m : c.members)
      out += "| `" + m.name + "` | " + kindText(m) + " | " + argumentsCell(m) + " | " + resultCell(m) + " | " + cell(m.doc) +
             " |\n";
    // The blank line ends the Markdown table; without it the notes would be read as another row. A
    // class without members never gets here, so its notes would not be printed.
    out += "\n" + classNotes(c.name);
  }
  out += "## Callback types\n\nThe functions that native code calls: what a script function given for the type receives "
         "and returns.\n\n| Type | Arguments | Result | Objects |\n|---|---|---|---|\n";
  // Callback arguments have kinds but no names, so they skip namedKinds.
  for (const ApiCallback& cb : api.callbacks)
    out += "| `" + cb.name + "` | " + quoted(cb.form.arguments, "()") + " | " + quoted(cb.form.result, "none") + " | `" +
           cb.objects + "` |\n";
  return out;
}

// Returns the process's exit code: 0 on success, 1 when a file could not be written.
int writeApi(const ApiOptions& options) {
  // The stream is closed before it is tested, because buffered text may fail only when flushed. A
  // file that couldn't be opened shows up in the same test. Binary mode keeps the line ends as
  // written.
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
  // Markdown goes to standard output only when no file is asked for.
  if (options.luals.empty() && options.luacheck.empty()) {
    std::fputs(apiMarkdown().c_str(), stdout);
    return 0;
  }
  // A failure here ends the command before the luacheck file is tried; if only the second fails,
  // the first file stays.
  if (!options.luals.empty() && !save(options.luals, apiLuaLanguageServer())) return 1;
  if (!options.luacheck.empty() && !save(options.luacheck, apiLuacheck())) return 1;
  return 0;
}

