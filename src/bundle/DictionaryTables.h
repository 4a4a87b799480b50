// Description dictionaries as script tables: member name → value (numbers, booleans, strings, boxed
// 64-bit integers, nested dictionaries as tables), and `__types` mapping each member name to its
// type name. The dictionaries of a list mostly come from one type tree, so one `__types` table
// serves the dictionaries of one shape at one depth (the last shape seen there is remembered): a
// list of 100k objects makes half the tables it otherwise would. Such a table is read, not written.
#pragma once
#include <vector>

#include "bundle/DescriptionDictionary.h"
#include "platform/script/Value.h"

class DictionaryTables {
 public:
  static constexpr const char* TYPES_KEY = "__types";

  // The remembered shapes: the dictionaries they were first seen in, by depth, and their `__types`
  // tables at the same depths in the table at `scratch` (an absolute stack index). Both outlive a converter
  // that makes one list in several goes.
  using Shapes = std::vector<const DescriptionDictionary*>;

  DictionaryTables(lua_State* L, int scratch, Shapes& shapes);
  // Pushes the table of dic. Deep nesting ends in a ScriptError rather than a stack overflow.
  void push(const DescriptionDictionary& dic) { pushDictionary(dic, 1); }

 private:
  void pushValue(const DescriptionValue& value, int depth);
  void pushDictionary(const DescriptionDictionary& dic, int depth);
  void pushTypes(const DescriptionDictionary& dic, int depth);

  lua_State* L_;
  int scratch_;
  int typesKey_;
  Shapes& shapes_;
};
