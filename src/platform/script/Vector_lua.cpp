// Engine.Vector2 / Engine.Vector3: vectors are plain tables with x, y (and z); New builds one.
#include "platform/script/DeclaredTypes.h"
#include "platform/script/StandardTables.h"
#include "platform/script/Value.h"

namespace script {
namespace {

// Arguments count from 1 because New has no self. Braces evaluate left to right, so with two bad
// arguments the error names x. New(3) gives (3, 0), but a value that is present and not a number
// raises.
int l_new2(lua_State* L) {
  push(L, engine::Vector2{opt<float>(L, 1, 0.f), opt<float>(L, 2, 0.f)});
  return 1;
}

int l_new3(lua_State* L) {
  push(L, engine::Vector3{opt<float>(L, 1, 0.f), opt<float>(L, 2, 0.f), opt<float>(L, 3, 0.f)});
  return 1;
}

int vectorToString(lua_State* L) {
  lua_getfield(L, 1, "x");
  lua_getfield(L, 1, "y");
  lua_getfield(L, 1, "z");
  // A missing z still occupies the top slot as nil, so x is at -3 and y at -2 in both branches.
  // Lua's %f writes a number in its usual short form: 1 and 2 give "(1, 2)".
  if (lua_isnil(L, -1))
    lua_pushfstring(L, "(%f, %f)", lua_tonumber(L, -3), lua_tonumber(L, -2));
  else
    lua_pushfstring(L, "(%f, %f, %f)", lua_tonumber(L, -3), lua_tonumber(L, -2), lua_tonumber(L, -1));
  return 1;
}

void vectorMetatable(lua_State* L, int dims, const char* className) {
  lua_newtable(L);
  lua_pushcfunction(L, vectorToString);
  lua_setfield(L, -2, "__tostring");
  // The stack is now metatable, Engine, class. Setting __index at -3 takes the class off, and the
  // pop removes Engine, leaving the metatable on top for setVectorMetatable to consume.
  lua_getglobal(L, "Engine");
  lua_getfield(L, -1, className);
  lua_setfield(L, -3, "__index");  // vector tables reach their class's functions
  lua_pop(L, 1);
  setVectorMetatable(L, dims);
}

using Number = std::optional<float>;

// No getters or setters are given, since the values live in the vector table itself; these entries
// only declare the fields and their types.
const ServedMember fields2[] = {
    {"x", Kind::Field, true, typed<float>},
    {"y", Kind::Field, true, typed<float>},
};
const ServedMember fields3[] = {
    {"x", Kind::Field, true, typed<float>},
    {"y", Kind::Field, true, typed<float>},
    {"z", Kind::Field, true, typed<float>},
};

}  // namespace

const script::MemberDoc vector2Docs[] = {
    {"New", "A vector; missing components are 0.", "x, y"},
    {"x", "The horizontal component."},
    {"y", "The vertical component."},
};

const script::MemberDoc vector3Docs[] = {
    {"New", "A vector; missing components are 0.", "x, y, z"},
    {"x", "The first component."},
    {"y", "The second component."},
    {"z", "The third component."},
};

void bindVector(lua_State* L) {
  registerClass(L, {.name = "Vector2",
                    .table = "Engine",
                    .kind = ClassKind::Plain,
                    .construct = &l_new2,
                    .constructTypes = typed<engine::Vector2(Number, Number)>,
                    .served = fields2,
                    .doc = "A 2D vector: a plain table with x and y.",
                    .docs = vector2Docs});
  registerClass(L, {.name = "Vector3",
                    .table = "Engine",
                    .kind = ClassKind::Plain,
                    .construct = &l_new3,
                    .constructTypes = typed<engine::Vector3(Number, Number, Number)>,
                    .served = fields3,
                    .doc = "A 3D vector: a plain table with x, y and z.",
                    .docs = vector3Docs});
  // Must follow both registrations: the metatable finds its class by name in the Engine table, and
  // __index would otherwise have no class to point to.
  vectorMetatable(L, 2, "Vector2");
  vectorMetatable(L, 3, "Vector3");
}

}  // namespace script
