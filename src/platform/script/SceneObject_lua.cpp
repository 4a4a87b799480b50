// Engine.SceneObject (held weakly: the scene owns its objects) and Engine.Component, the class through
// which components of types that scripts do not know are seen.
#include "platform/engine/Engine.h"
#include "platform/engine/FastPathHits.h"
#include "platform/engine/HostError.h"
#include "platform/script/DeclaredTypes.h"
#include "platform/script/FfiCall.h"
#include "platform/script/StackIndex.h"
#include "platform/script/StandardTables.h"
#include "platform/script/Value.h"
#include "platform/script/SceneObjectQuick.lua.h"

namespace script {
namespace {

using engine::SceneObject;

int l_find(lua_State* L) {
  push(L, engine::Engine::running().find(check<std::string>(L, 1)));
  return 1;
}

int l_new(lua_State* L) {
  push(L, &engine::Engine::running().createObject(opt<std::string>(L, 1, "New Object")));
  return 1;
}

int l_destroy(lua_State* L) {
  if (SceneObject* o = check<SceneObject*>(L, 1)) engine::Engine::running().destroy(*o);
  return 0;
}

int l_get_name(lua_State* L) {
  push(L, self<SceneObject>(L).name());
  return 1;
}
int l_set_name(lua_State* L) {
  self<SceneObject>(L).setName(check<std::string>(L, 2));
  return 0;
}

int l_get_activeSelf(lua_State* L) {
  push(L, self<SceneObject>(L).activeSelf());
  return 1;
}

int l_get_parent(lua_State* L) {
  push(L, self<SceneObject>(L).parent());
  return 1;
}
int l_set_parent(lua_State* L) {
  self<SceneObject>(L).setParent(check<SceneObject*>(L, 2));
  return 0;
}

int l_setActive(lua_State* L) {
  self<SceneObject>(L).setActive(check<bool>(L, 2));
  return 0;
}

// The component class given as a class table.
const ComponentOps& componentClass(lua_State* L, int idx) {
  if (const ComponentOps* ops = componentOpsOf(L, idx)) return *ops;
  argError(L, idx, "component class");
}

int l_addComponent(lua_State* L) {
  SceneObject& o = self<SceneObject>(L);
  const ComponentOps& ops = componentClass(L, 2);
  if (!ops.add) throw engine::HostError("this component class cannot be added; name a concrete one");
  return ops.add(L, o);
}

int l_getComponent(lua_State* L) {
  SceneObject& o = self<SceneObject>(L);
  const ComponentOps& ops = componentClass(L, 2);
  if (!ops.find) throw engine::HostError("this component class cannot be looked up");
  return ops.find(L, o);
}

const Member members[] = {
    {"Find", Kind::Static, &l_find, nullptr, typed<std::optional<SceneObject*>(std::string)>},
    {"New", Kind::Static, &l_new, nullptr, typed<SceneObject*(std::optional<std::string>)>},
    {"Destroy", Kind::Static, &l_destroy, nullptr, typed<void(SceneObject*)>},
    {"name", Kind::Field, &l_get_name, &l_set_name, typed<std::string>},
    {"activeSelf", Kind::Field, &l_get_activeSelf, nullptr, typed<bool>},
    {"parent", Kind::Field, &l_get_parent, &l_set_parent, typed<std::optional<SceneObject*>>},
    {"SetActive", Kind::Method, &l_setActive, nullptr, typed<void(bool)>},
    {"AddComponent", Kind::Method, &l_addComponent, nullptr, typed<AnyComponent(ComponentClass)>},
    {"GetComponent", Kind::Method, &l_getComponent, nullptr, typed<std::optional<AnyComponent>(ComponentClass)>},
};

int l_component_find(lua_State* L, SceneObject& o) {
  push(L, o.getComponent<engine::Component>());
  return 1;
}

// Speed: scenes make objects and components by the hundred thousand, and each call into C from
// compiled script code costs more than the object. So New and AddComponent of a class with a quick
// adder are Lua functions that fill boxes made ahead through FFI calls the JIT compiles, and leave the
// rest (other arguments, errors, classes without one, a destroyed object) to the members themselves.
// An FFI call may not call the runtime (FfiCall.h): the functions below only make engine objects.
// Every box they fill and every Destroy they serve is counted (FastPathHits.h), so a test sees when a
// loop stops taking them.
uint32_t quickNewObject(Box* box, const char* name, size_t length) {
  FfiCallScope ffiCall;
  try {
    fillBox(*box, engine::Engine::running().createObject(std::string(name, length)));
    return box->handle.slot;
  } catch (...) {
    return 0;  // New itself reports it
  }
}

// Destroy only records the request (the frame's end runs the callbacks), so it calls no script either.
// 0 when the box names no live object: Destroy itself reports it.
uint32_t quickDestroyObject(Box* box) {
  FfiCallScope ffiCall;
  // The running engine: a live handle names an object of the scene that runs (and asking the object
  // for its engine would wait on its memory).
  engine::Engine* running = engine::Engine::current();
  if (!box->alive() || !box->sceneObject || !running) return 0;
  ++engine::fastPathHits.quickDestroys;
  running->destroyLive(*box->sceneObject);
  return 1;
}

// The Lua side: SceneObjectQuick.lua.

void installQuickPaths(lua_State* L, int classTable) {
  classTable = absoluteIndex(L, classTable);
  const int top = lua_gettop(L);
  if (luaL_loadbuffer(L, luasource::SceneObjectQuick.data(), luasource::SceneObjectQuick.size(), "=SceneObject") != 0) lua_error(L);
  lua_getglobal(L, "require");
  lua_pushstring(L, "ffi");
  lua_call(L, 1, 1);
  pushQuickPathTools(L);
  lua_pushvalue(L, classTable);
  pushMethods(L, typeOf<SceneObject>());
  lua_pushlightuserdata(L, const_cast<TypeInfo*>(typeOf<SceneObject>()));
  lua_pushlightuserdata(L, reinterpret_cast<void*>(&quickNewObject));
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  lua_pushlightuserdata(L, reinterpret_cast<void*>(&quickDestroyObject));
  lua_call(L, 12, 0);
  lua_settop(L, top);
}

}  // namespace

const script::MemberDoc sceneObjectDocs[] = {
    {"Find", "The object at a path of names from the root (\"Canvas/Loading/Bg/Text\"), or nil.", "path"},
    {"New", "A new active object at the root of the scene (named \"New Object\" when no name is given).", "name"},
    {"Destroy", "Destroys the object with its children and their components; scripts holding it then get an error.", "object"},
    {"name", "The object's name, as paths find it."},
    {"activeSelf", "Whether the object itself is active (SetActive); an inactive object draws nothing and gets no events."},
    {"parent", "The object it hangs under, nil at the root; setting it never moves a widget on screen."},
    {"SetActive", "Activates or deactivates the object and, with it, everything below it.", "active"},
    {"AddComponent", "Adds a new component of the class (Engine.UI.Text, LuaBehaviour, ...) and returns it.", "class"},
    {"GetComponent", "The object's first component of the class, or nil.", "class"},
};

void bindSceneObject(lua_State* L) {
  registerClass(L, {.name = "SceneObject",
                    .table = "Engine",
                    .kind = ClassKind::Plain,
                    .type = typeOf<SceneObject>(),
                    .members = members,
                    .completed = &installQuickPaths,
                    .doc = "An object of the scene: a name, a place under a parent, components. The scene owns it; a destroyed one is an error to use.",
                    .docs = sceneObjectDocs});
  // Any component: found, never added (it has no concrete type to make).
  registerClass(L, {.name = "Component",
                    .table = "Engine",
                    .kind = ClassKind::Component,
                    .type = typeOf<engine::Component>(),
                    .component = {.add = nullptr, .find = &l_component_find},
                    .doc = "A component of a class scripts have no table for, as GetComponent and the events hand it over."});
}

}  // namespace script
