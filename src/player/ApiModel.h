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

// A runtime started the way the player starts one, with the whole surface registered.
Api readApi();

bool isField(script::Kind k);
bool isClassWide(script::Kind k);
