// Script binding of CommonInterface, a plain class with New and five class-level functions, and of
// the Java objects it hands out (Engine.AndroidJavaObject, made only by the host).
#include "extras/CommonInterface.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Mesh.h"
#include "platform/script/Adapt.h"
#include "platform/script/Binder.h"
#include "platform/script/Value.h"

namespace {
using script::adapt;
using script::check;
using K = script::Kind;

// setTable(table, bytes, len): byte i-1 at key i for i = 1..len, stored raw. The stack is as it was
// before any error is raised; the keys stored before it stay.
int l_setTable(lua_State* L) {
  // The three arguments are read before the first store, so a bad one leaves the table untouched.
  luaL_checktype(L, 1, LUA_TTABLE);
  engine::Bytes bytes = check<engine::Bytes>(L, 2);
  int32_t len = check<int32_t>(L, 3);
  const int top = lua_gettop(L);
  // A copy of the table on top gives the loop a fixed place for it: index -1 before each push, -2
  // once the byte lies above it.
  lua_pushvalue(L, 1);
  // Null bytes count as 0 available, so a len of 0 passes even without bytes. Sizes past INT32_MAX
  // are capped to fit the integer type of the keys.
  const int32_t available = bytes ? int32_t(std::min<size_t>(bytes->size(), INT32_MAX)) : 0;
  // Stops at the shorter of the two lengths. With 3 bytes and len 5, keys 1 to 3 are stored and
  // the check after the loop then raises "len 5 is beyond the 3 bytes". A negative len stores
  // nothing and raises nothing.
  for (int32_t i = 1; i <= len && i <= available; ++i) {
    lua_pushinteger(L, (*bytes)[size_t(i - 1)]);
    // Pops the byte, leaving the table copy on top for the next pass; being a raw store, it runs
    // no __newindex metamethod.
    lua_rawseti(L, -2, i);
  }
  lua_settop(L, top);
  if (len > available)
    script::raise(L, bytes ? "len " + std::to_string(len) + " is beyond the " + std::to_string(available) + " bytes"
                           : std::string("no bytes to store"));
  return 0;
}

// setUV(mesh, table): the table is the last argument; keys 1..4 hold the vectors.
int l_setUV(lua_State* L) {
  auto mesh = check<std::shared_ptr<engine::Mesh>>(L, 1);
  if (!mesh) script::argError(L, 1, "Engine.Mesh");
  // Index -1 accepts extra arguments between the mesh and the table; lua_gettop turns it into the
  // real position for the error message.
  if (!lua_istable(L, -1)) script::argError(L, lua_gettop(L), "table of 4 Engine.Vector2");
  std::array<engine::Vector2, 4> uv;
  // The vectors are gathered in a local array first, so a wrong key raises before the mesh or the
  // shared scratch is touched. Keys past 4 are not looked at.
  for (int i = 1; i <= 4; ++i) {
    lua_rawgeti(L, -1, i);
    auto v = script::get<engine::Vector2>(L, -1);
    // Popping before the test puts the table back at -1, where the next lua_rawgeti expects it.
    lua_pop(L, 1);
    if (!v) script::raise(L, "key " + std::to_string(i) + " of the table is not an Engine.Vector2");
    uv[size_t(i - 1)] = *v;
  }
  CommonInterface::setUV(*mesh, uv);
  return 0;
}

// CommonInterface has no instance data, so the new object carries nothing and two of them behave
// alike.
int l_new(lua_State* L) {
  script::push(L, std::make_shared<CommonInterface>());
  return 1;
}

// adapt builds the glue from the C++ signature. setTable and setUV work on the Lua table
// themselves, so they are written by hand and must state their script types in typed; keep those
// in step with what the functions check.
const script::Member members[] = {
    {"PointerClickHandler", K::Static, &adapt<&CommonInterface::PointerClickHandler>},
    {"GetAndroidJavaActivity", K::Static, &adapt<&CommonInterface::GetAndroidJavaActivity>},
    {"cameraGray", K::Static, &adapt<&CommonInterface::cameraGray>},
    {"setTable", K::Static, &l_setTable, nullptr, script::typed<void(script::TableRef, engine::Bytes, int32_t)>},
    {"setUV", K::Static, &l_setUV, nullptr,
     script::typed<void(std::shared_ptr<engine::Mesh>, script::ListOf<engine::Vector2, 4>)>},
};

int l_className(lua_State* L) {
  script::push(L, script::self<android::JavaObject>(L).className());
  return 1;
}
// The null after the getter is the setter's place, so className is read-only.
const script::Member javaMembers[] = {
    {"className", K::Field, &l_className, nullptr, script::typed<std::string>},
};
}  // namespace

// The names repeat those in members, plus New, which comes from .construct. The optional third
// string lists the parameter names in call order.
const script::MemberDoc commonInterfaceDocs[] = {
    {"New", "An object without state; every function is on the class."},
    {"PointerClickHandler", "Runs the click handlers of the object's own Eventer as if it had been clicked.", "object"},
    {"GetAndroidJavaActivity", "The static field named activity of the Java class javaClass.", "javaClass, activity"},
    {"cameraGray", "Turns the camera's grayscale effect on or off.", "camera, gray"},
    {"setTable", "Stores byte i-1 of bytes at key i of t, for i from 1 to count.", "t, bytes, count"},
    {"setUV", "Sets the mesh's four texture coordinates.", "mesh, uv"},
};

const script::MemberDoc javaObjectDocs[] = {
    {"className", "The name of its Java class."},
};

// Registers both classes. The second has no .construct, so a script gets a Java object only as a
// result, such as that of GetAndroidJavaActivity.
void bindCommonInterface(lua_State* L) {
  script::registerClass(L, {.name = "CommonInterface",
                            .kind = script::ClassKind::Plain,
                            .type = script::typeOf<CommonInterface>(),
                            .construct = &l_new,
                            .constructTypes = script::typed<std::shared_ptr<CommonInterface>()>,
                            .members = members,
                            .doc = "Chores scripts hand to the host: a synthetic click, a Java class's field, the camera's gray switch, tables from bytes, a mesh's texture coordinates.",
                            .docs = commonInterfaceDocs});
  script::registerClass(L, {.name = "AndroidJavaObject",
                            .table = "Engine",
                            .kind = script::ClassKind::Plain,
                            .type = script::typeOf<android::JavaObject>(),
                            .members = javaMembers,
                            .doc = "A Java object of the platform, as GetAndroidJavaActivity hands it over.",
                            .docs = javaObjectDocs});
}
