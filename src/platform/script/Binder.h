// The binder: builds the class tables that scripts see from static member tables, and keeps one
// userdata per host object (plain objects owned by their userdata, scene objects and components known
// by their handle: the scene owns them). A binding file fills one `Member` array and calls
// registerClass once.
// Every member function runs behind one error boundary: a C++ exception becomes a script error, raised
// by the trampoline that called the member once the C++ frames are gone.
#pragma once
#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/ObjectHandle.h"
#include "platform/script/MemberDoc.h"
#include "platform/script/Signature.h"
#include "platform/script/TypeInfo.h"

namespace engine {
class Component;
class SceneObject;
}  // namespace engine

namespace script {

enum class Kind {
  Method,       // obj:name(...), self at stack index 1
  Static,       // Class.name(...)
  Field,        // obj.name, getter(obj) / setter(obj, value)
  StaticField,  // Class.name, getter() / setter(value); read on every access, never copied
};

struct Member {
  const char* name;
  Kind kind;
  lua_CFunction fn;               // the function, or the getter of a field
  lua_CFunction setter = nullptr;  // fields only; null = read-only (writes are a script error)
  Forms types = {};  // declared types of a hand-written fn (DeclaredTypes.h); adapters describe their own
};

// A member that the objects serve themselves (the metatype of an FFI struct, the fields of a plain
// table): never bound here, listed in the API reference.
struct ServedMember {
  const char* name;  // "[i]" for indexing
  Kind kind;
  bool writable;
  Forms types;
};

enum class ClassKind {
  Plain,      // owned by its userdata; `New` when a constructor is given
  Component,  // engine component: no `New`, held weakly, __eq on the engine object
  Static,     // static library table: no `New`, no __tostring, no objects
};

struct Box;

// What AddComponent / GetComponent need of a component class.
// (script::componentOps<T>() in Value.h fills it.)
struct ComponentOps {
  int (*add)(lua_State* L, engine::SceneObject& object) = nullptr;  // pushes the new component
  int (*find)(lua_State* L, engine::SceneObject& object) = nullptr; // pushes the first one or nil
  // Optional, for scripts that make components by the hundred thousand: adds the component to the
  // scene object of `object` and fills `component`, a box made ahead for the class (fillBox), without
  // calling the runtime (it runs from compiled script code, through the FFI). Returns the handle
  // slot, or 0 when the script must take `add` instead. Taken only while the global named by
  // quickUnlessGlobal (if any) is nil: its presence means that creation runs script code.
  uint32_t (*quickAdd)(Box& object, Box& component) = nullptr;
  const char* quickUnlessGlobal = nullptr;
};

struct ClassInfo {
  const char* name;                 // "LuaFileUtils"
  const char* table = nullptr;      // dotted path of the holding table ("Script"); null = global
  ClassKind kind = ClassKind::Plain;
  const TypeInfo* type = nullptr;   // type of the objects (null for static libraries)
  lua_CFunction construct = nullptr;  // `New` of a plain class
  Forms constructTypes = {};          // declared types of a hand-written `New`
  std::span<const Member> members = {};
  ComponentOps component = {};
  // Further metamethods on objects ("__add", "__sub", "__call"), behind the error boundary; their
  // arguments count from stack index 1.
  std::span<const Member> metamethods = {};
  std::span<const ServedMember> served = {};
  // Runs once the class's member tables and metatables exist (on its first use), with the class
  // table's stack index; leaves the stack as it was.
  void (*completed)(lua_State* L, int classTable) = nullptr;
  // For the API reference only: a line about the class, and one per member by name (MemberDoc.h).
  const char* doc = nullptr;
  std::span<const MemberDoc> docs = {};
};

// Creates (or completes) the class table at table.name with its class functions; the rest of the
// class (its other members, the metatables of the table and of its objects) is made on its first use.
// The info's names and member tables must outlive the state. Leaves the stack as it was.
void registerClass(lua_State* L, const ClassInfo& info);
// What registerClass was given in this state, in order (a class completed later appears again).
struct RegisteredClass {
  std::string scriptName;  // "Script.LuaFileUtils"
  ClassKind kind;
  lua_CFunction construct;  // New, or null
  Forms constructTypes;
  std::span<const Member> members;
  std::span<const Member> componentMembers;  // what every component class has, for components
  std::span<const ServedMember> served;
  const char* doc;
  std::span<const MemberDoc> docs;
  std::span<const MemberDoc> componentDocs;  // of componentMembers
};
std::vector<RegisteredClass> registeredClasses(lua_State* L);
// The component operations of the class table at idx; null when it is no component class.
const ComponentOps* componentOpsOf(lua_State* L, int idx);
// The script name of a registered type ("Std.ByteArray"), or its C++ name when unregistered.
std::string typeName(lua_State* L, const TypeInfo* type);

// ---- host objects on the stack ----

// The userdata behind every host object. A scene object's or component's box holds its handle and
// nothing to free, so that making one costs no finalizer; a plain object's box owns it.
// The kinds of box and their fields (`type` is set for every box, and never changes):
//   empty     made ahead for the quick paths, or pushed for an object already destroyed: nothing else
//             set; reads as destroyed.
//   owned     a plain object: object and identity = its address, strong owns it.
//   finalized an owned box after its finalizer: object and strong null, identity kept, finalized set.
//   scene     a scene object: object = identity = sceneObject, handle; destroyed once the handle is
//             no longer live (the pointers stay, never read then).
//   component object = the component as its class, identity = component, handle; destroyed likewise.
// Boxes are made by the named constructors and changed only by fill and finalize: the fields are
// public to read.
struct Box {
  static Box empty(const TypeInfo* type) { return Box(type); }
  static Box owned(const TypeInfo* type, std::shared_ptr<void> object, void* typed) {
    Box b(type);
    b.object = typed;
    b.identity = typed;
    b.strong = std::move(object);
    return b;
  }
  // An empty box becomes a scene object's or a component's (typed: the component as its class).
  void fill(engine::SceneObject& sceneObject);
  void fill(engine::Component& component, void* typed);
  // Releases an owned object; the box itself stays valid memory (a finalizer may have saved it).
  void finalize() {
    finalized = true;
    object = nullptr;
    strong.reset();
  }

  const TypeInfo* type = nullptr;
  void* object = nullptr;              // the object, as the registered type
  const void* identity = nullptr;      // its address, kept after a scene object is gone (for __eq)
  std::shared_ptr<void> strong;        // plain objects
  engine::Component* component = nullptr;  // set for components
  engine::SceneObject* sceneObject = nullptr;  // set for scene objects
  engine::Handle handle;               // scene objects and components, while they are in the scene
  // Set by the finalizer: a script may still reach the box, and every member refuses it.
  bool finalized = false;
  bool inScene() const { return component || sceneObject; }
  bool alive() const { return inScene() ? engine::HandleTable::live(handle) : strong != nullptr; }

 private:
  explicit Box(const TypeInfo* t) : type(t) {}
};

// Fills a box made ahead (quick paths) with a live scene object or component (typed: as its class);
// Box::fill, for the quick paths alone.
void fillBox(Box& box, engine::SceneObject& object);
void fillBox(Box& box, engine::Component& component, void* typed);
// What a script-side quick path of scene objects needs, pushed in this order: the table of the boxes
// of scene objects and components by handle slot (weak), the quick adders by component class table
// ({add = C function address, type = the class's type, unless = global name}), makeBoxes(pool, type)
// which fills pool[1..n] with boxes made ahead for the type's class and returns n, the metatable
// of scene objects, and a getter of real metatables (scripts' getmetatable answers a host object's
// class table, which any script can copy into a metatable of its own).
void pushQuickPathTools(lua_State* L);
// Pushes the table of the methods of the objects of type's class (a quick path may replace one).
void pushMethods(lua_State* L, const TypeInfo* type);

// Pushes the one userdata of an object (creating it on first push). Null pushes nil.
void pushOwned(lua_State* L, const TypeInfo* type, std::shared_ptr<void> object, void* typed);
void pushComponent(lua_State* L, const TypeInfo* type, engine::Component* component, void* typed);
void pushSceneObject(lua_State* L, engine::SceneObject* object);
// The box at idx, or null when the value is not a host object.
Box* toBox(lua_State* L, int idx);

// ---- the member context, for error texts ----

// A script error whose message is complete: the boundary raises it as it stands, where any other
// exception gets "Class.member: " in front.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "Class.member" of the member currently running, "?" outside one.
std::string currentMember(lua_State* L);
// Throws the script error "Class.member: message" (members only: the boundary raises it).
[[noreturn]] void raise(lua_State* L, const std::string& message);

}  // namespace script
