// The script API as `luahost api` writes it: every registered class with its members and their
// forms, and every callback type, read from a runtime started with the whole surface.
#pragma once
#include <string>
#include <vector>

#include "platform/script/Binder.h"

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
  std::string doc = {};        // one line, "" when the binding gives none
  std::vector<std::string> params = {};  // argument names by position (after self)
};

struct ApiClass {
  std::string name;  // dotted path
  script::ClassKind kind;
  bool constructible;
  std::vector<ApiMember> members;
  std::string doc = {};
  std::vector<std::string> strayDocs = {};  // documented names that are no member of the class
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

// A runtime started the way the player starts one, with the whole surface registered.
Api readApi();

bool isField(script::Kind k);
// The script kinds of a kinds text ("string, number"), one by one.
std::vector<std::string> splitKinds(const std::string& kinds);
// The name of a function's nth argument (from 1, after self): its documented name, else "a<n>".
std::string paramName(const ApiMember& m, int n);
// What the documentation lacks: a class or member without its line, a function whose names do not
// match its arguments, an entry that names no member. Empty when complete.
std::vector<std::string> missingDocs(const Api& api);
bool isClassWide(script::Kind k);
