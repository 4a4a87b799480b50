// Host objects' userdata (one box an object) and the tools the quick paths build on.
#include <new>

#include "platform/engine/Component.h"
#include "platform/engine/FastPathHits.h"
#include "platform/engine/SceneObject.h"
#include "platform/script/BinderState.h"
#include "platform/script/RegistryTable.h"
#include "platform/script/StackIndex.h"
#include "platform/script/TypeInfo.h"

namespace script {

void Box::fill(engine::SceneObject& object) {
  this->object = &object;
  identity = &object;
  sceneObject = &object;
  handle = object.handle();
}

void Box::fill(engine::Component& c, void* typed) {
  object = typed;
  identity = &c;
  component = &c;
  handle = c.handle();
}

namespace binder {
namespace {

// Pushes the cached userdata of address when it still stands for a live object.
bool pushCached(lua_State* L, const ClassEntry& e, const void* address) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, e.cacheRef);
  lua_pushlightuserdata(L, const_cast<void*>(address));
  lua_rawget(L, -2);
  Box* b = static_cast<Box*>(lua_touserdata(L, -1));
  if (b && b->alive() && b->object == address) {
    lua_remove(L, -2);
    return true;
  }
  lua_pop(L, 2);
  return false;
}

// A plain object's box, recorded in the cache by the object's address; pushed.
Box& newOwnedBox(lua_State* L, const ClassEntry& e, const void* address) {
  Box& b = newBox(L, e);
  lua_rawgeti(L, LUA_REGISTRYINDEX, e.cacheRef);
  lua_pushlightuserdata(L, const_cast<void*>(address));
  lua_pushvalue(L, -3);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  return b;
}

// The boxes of scene objects and components by handle slot (weak-valued), made on first use.
void pushHandledTable(lua_State* L, BinderState& st) {
  if (st.handledRef == LUA_NOREF) {
    pushWeakTable(L, "v");
    st.handledRef = luaL_ref(L, LUA_REGISTRYINDEX);
  }
  lua_rawgeti(L, LUA_REGISTRYINDEX, st.handledRef);
}

// Pushes the one userdata of a scene object or component, by the slot of its handle (a slot given
// back and taken again names another object, whose box is fresh). An object is nearly always pushed as
// one class: its box sits in a table that every class shares, whose slots stay dense enough for the
// table's array part; a box of a second class for the same object sits in that class's own cache. A
// destroyed object (no handle) gets a box that reads as destroyed. Returns the box when it is new, to
// be filled.
Box* pushHandled(lua_State* L, BinderState& st, const ClassEntry& e, engine::Handle h) {
  if (h.slot == 0) return &newBox(L, e);
  const int slot = static_cast<int>(h.slot);
  const int top = lua_gettop(L);
  pushHandledTable(L, st);
  lua_rawgeti(L, top + 1, slot);
  auto* first = static_cast<Box*>(lua_touserdata(L, -1));
  int cache = top + 1;
  if (first && first->handle == h) {
    if (first->type != e.type) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, e.cacheRef);
      cache = top + 3;
      lua_rawgeti(L, cache, slot);
      first = static_cast<Box*>(lua_touserdata(L, -1));
    }
    if (first && first->handle == h && first->type == e.type) {
      lua_replace(L, top + 1);
      lua_settop(L, top + 1);
      return nullptr;
    }
  }
  lua_pop(L, 1);
  Box& b = newBox(L, e);
  b.handle = h;
  lua_pushvalue(L, -1);
  lua_rawseti(L, cache, slot);
  lua_replace(L, top + 1);
  lua_settop(L, top + 1);
  return &b;
}

// Each batch is a call out of compiled code, so batches are large; unfilled boxes are small.
constexpr int BOXES_AHEAD = 256;

// makeBoxes(pool, type): raw (no C++ object lives here); 0 for a type without a class. The class's
// metatable is looked up once a batch.
int l_makeBoxes(lua_State* L) {
  const ClassEntry* e = objectEntry(L, binderState(L), static_cast<const TypeInfo*>(lua_touserdata(L, 2)));
  if (!e || !lua_istable(L, 1)) return 0;
  lua_rawgeti(L, LUA_REGISTRYINDEX, e->metatableRef);
  const int meta = lua_gettop(L);
  for (int i = 1; i <= BOXES_AHEAD; ++i) {
    newBox(L, *e, meta);
    lua_rawseti(L, 1, i);
  }
  lua_pop(L, 1);
  lua_pushinteger(L, BOXES_AHEAD);
  lua_pushvalue(L, -1);
  lua_setfield(L, 1, "n");
  return 1;
}

}  // namespace

Box& newBox(lua_State* L, const ClassEntry& e, int meta) {
  Box* b = new (lua_newuserdata(L, sizeof(Box))) Box(Box::empty(e.type));
  if (meta) lua_pushvalue(L, meta);
  else lua_rawgeti(L, LUA_REGISTRYINDEX, e.metatableRef);
  lua_setmetatable(L, -2);
  return *b;
}

void addQuickAdder(lua_State* L, int cls, const ClassInfo& info) {
  pushRegistryTable(L, &kQuickAdders);
  lua_pushvalue(L, cls);
  lua_createtable(L, 0, 3);
  lua_pushlightuserdata(L, reinterpret_cast<void*>(info.component.quickAdd));
  lua_setfield(L, -2, "add");
  lua_pushlightuserdata(L, const_cast<TypeInfo*>(info.type));
  lua_setfield(L, -2, "type");
  if (info.component.quickUnlessGlobal) {
    lua_pushstring(L, info.component.quickUnlessGlobal);
    lua_setfield(L, -2, "unless");
  }
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

}  // namespace binder

using namespace binder;

// Counted: a test fails when the quick paths silently stop making their boxes ahead.
void fillBox(Box& box, engine::SceneObject& object) {
  ++engine::fastPathHits.boxesMadeAhead;
  box.fill(object);
}

void fillBox(Box& box, engine::Component& component, void* typed) {
  ++engine::fastPathHits.boxesMadeAhead;
  box.fill(component, typed);
}

void pushQuickPathTools(lua_State* L) {
  BinderState& st = binderState(L);
  pushHandledTable(L, st);
  pushRegistryTable(L, &kQuickAdders);
  lua_pushcfunction(L, l_makeBoxes);
  const ClassEntry* objects = objectEntry(L, st, typeOf<engine::SceneObject>());
  if (objects) lua_rawgeti(L, LUA_REGISTRYINDEX, objects->metatableRef);
  else lua_pushnil(L);
  lua_pushlightuserdata(L, &kRawMetatable);
  lua_rawget(L, LUA_REGISTRYINDEX);
}

void pushMethods(lua_State* L, const TypeInfo* type) {
  const ClassEntry* e = objectEntry(L, binderState(L), type);
  if (!e) unregistered(type);
  lua_rawgeti(L, LUA_REGISTRYINDEX, e->methodsRef);
}

void pushOwned(lua_State* L, const TypeInfo* type, std::shared_ptr<void> object, void* typed) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  const ClassEntry* e = objectEntry(L, binderState(L), type);
  if (!e) unregistered(type);
  if (pushCached(L, *e, typed)) return;
  newOwnedBox(L, *e, typed) = Box::owned(type, std::move(object), typed);
}

void pushComponent(lua_State* L, const TypeInfo* type, engine::Component* component, void* typed) {
  if (!component) {
    lua_pushnil(L);
    return;
  }
  BinderState& st = binderState(L);
  const ClassEntry* e = objectEntry(L, st, type);
  if (!e) {
    // Shown through the generic component class when its own type is not exposed.
    type = typeOf<engine::Component>();
    typed = component;
    e = objectEntry(L, st, type);
    if (!e) unregistered(type);
  }
  if (Box* b = pushHandled(L, st, *e, component->handle())) b->fill(*component, typed);
}

void pushSceneObject(lua_State* L, engine::SceneObject* object) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  const TypeInfo* type = typeOf<engine::SceneObject>();
  BinderState& st = binderState(L);
  const ClassEntry* e = objectEntry(L, st, type);
  if (!e) unregistered(type);
  if (Box* b = pushHandled(L, st, *e, object->handle())) b->fill(*object);
}

Box* toBox(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return nullptr;
  // Ours when the metatable carries our mark (a raw look-up by a light userdata: no string to intern).
  lua_pushlightuserdata(L, &kBoxMark);
  lua_rawget(L, -2);
  bool ours = lua_toboolean(L, -1) != 0;
  lua_pop(L, 2);
  return ours ? static_cast<Box*>(lua_touserdata(L, idx)) : nullptr;
}

}  // namespace script
