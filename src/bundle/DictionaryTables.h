// Description dictionaries as script tables: member name → value (numbers, booleans, strings, boxed
// 64-bit integers, nested dictionaries as tables), and `__types` mapping each member name to its
// type name. The dictionaries of a list mostly come from one type tree, so one `__types` table
// serves the dictionaries of one shape at one depth (the last shape seen there is remembered): a
// list of 100k objects makes half the tables it otherwise would. Such a table is read, not written.
// A whole tree shape seen again is built by a Lua function made for it, whose table constructors
// the runtime copies from templates with their keys in place, instead of one key at a time through
// the C API (a 100k list: about three times faster).
#pragma once
#include <vector>

#include "bundle/DescriptionDictionary.h"
#include "platform/script/Value.h"

class DictionaryTables {
 public:
  static constexpr const char* TYPES_KEY = "__types";

  // The remembered shapes: the dictionaries they were first seen in, by depth, and their `__types`
  // tables at the same depths in the table at `scratch` (an absolute stack index); and the trees
  // that have a builder, whose functions are in the scratch table at -1, -2, .... Both outlive a
  // converter that makes one list in several goes.
  struct Shapes {
    std::vector<const DescriptionDictionary*> byDepth;
    std::vector<const DescriptionDictionary*> built;
    void clear() {
      byDepth.clear();
      built.clear();
    }
  };

  DictionaryTables(lua_State* L, int scratch, Shapes& shapes);
  // Pushes the table of dic. Deep nesting ends in a ScriptError rather than a stack overflow.
  void push(const DescriptionDictionary& dic);

 private:
  void pushValue(const DescriptionValue& value, int depth);
  void pushDictionary(const DescriptionDictionary& dic, int depth);
  void pushTypes(const DescriptionDictionary& dic, int depth);
  // The builder's number for dic's tree shape, made when there is room; -1 when there is none.
  int builderFor(const DescriptionDictionary& dic);
  bool makeBuilder(const DescriptionDictionary& model, int number);

  lua_State* L_;
  int scratch_;
  int typesKey_;
  Shapes& shapes_;
};
