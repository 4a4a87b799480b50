// Script binding of LuaBehaviour (a component: no New; every field read and write) and of its nested
// record LuaBehaviour.ValueData (plain, with New).
#include "boot/LuaBehaviour.h"
#include "platform/script/Adapt.h"
#include "platform/script/Binder.h"
#include "platform/script/CallbackValue.h"
#include "platform/script/FfiCall.h"
#include "platform/script/Value.h"

namespace {

using script::check;
using script::field;
using script::getter;
using script::push;
using ValueData = LuaBehaviour::ValueData;

// The bound script table: a table or nil.
int l_get_component(lua_State* L) {
  script::self<LuaBehaviour>(L).component.push(L);
  return 1;
}
int l_set_component(lua_State* L) {
  LuaBehaviour& b = script::self<LuaBehaviour>(L);
  // Nil drops the reference and a table replaces it; a value of any other type, such as a number,
  // ends in argError with `component` left as it was.
  if (lua_isnil(L, 2)) b.component.reset();
  else if (lua_istable(L, 2)) b.component = script::TableRef::at(L, 2);
  else script::argError(L, 2, "table or nil");
  return 0;
}

// An array of ValueData records; a hole would read back as a shorter list, so it is refused.
int l_set_values(lua_State* L) {
  LuaBehaviour& b = script::self<LuaBehaviour>(L);
  auto values = check<std::vector<std::shared_ptr<ValueData>>>(L, 2);
  // Checked before setValues, so a refused list leaves the component's old one in place. Scripts
  // count from 1: a hole at i = 2 is reported as entry 3.
  for (size_t i = 0; i < values.size(); ++i)
    if (!values[i]) script::raise(L, "entry " + std::to_string(i + 1) + " is nil, a LuaBehaviour.ValueData expected");
  b.setValues(std::move(values));
  return 0;
}
int l_get_values(lua_State* L) {
  // With nothing set, values() answers with a static empty list, so a read never creates the
  // seldom-set part.
  push(L, script::self<LuaBehaviour>(L).values());
  return 1;
}

int l_get_luaPath(lua_State* L) {
  push(L, script::self<LuaBehaviour>(L).luaPath());
  return 1;
}
int l_set_luaPath(lua_State* L) {
  LuaBehaviour& b = script::self<LuaBehaviour>(L);
  // An empty path on a component without its seldom-set part stores nothing, as luaPath() already
  // reads as "" then.
  b.setLuaPath(check<std::string>(L, 2));
  return 0;
}

using K = script::Kind;

// A per-frame callback, read and written through its field wrapper.
template <engine::Component::Pass P>
int l_get_frameAction(lua_State* L) {
  push(L, script::self<LuaBehaviour>(L).frameAction(P));
  return 1;
}
template <engine::Component::Pass P>
int l_set_frameAction(lua_State* L) {
  LuaBehaviour& b = script::self<LuaBehaviour>(L);
  // The assignment behind setFrameAction also drops the old call plan and switches the engine's
  // visits for this pass on or off. An empty late or fixed action on a component without Seldom
  // does nothing: the constructor has already switched those passes off.
  b.setFrameAction(P, check<LuaBehaviour::Action>(L, 2));
  return 0;
}
// The pass is a template argument because a Member holds plain function pointers: each pass gets
// its own getter and setter, with nothing to look up at run time.
template <engine::Component::Pass P>
constexpr script::Member frameField(const char* name) {
  return {name, K::Field, &l_get_frameAction<P>, &l_set_frameAction<P>, script::typed<LuaBehaviour::Action>};
}

// Any other moment's callback.
template <LuaBehaviour::Moment M>
int l_get_moment(lua_State* L) {
  push(L, script::self<LuaBehaviour>(L).moment(M));
  return 1;
}
template <LuaBehaviour::Moment M>
int l_set_moment(lua_State* L) {
  LuaBehaviour& b = script::self<LuaBehaviour>(L);
  // No pass to switch here: the callback is only stored, and tested when its moment comes. With M
  // = OnEnable it goes to moments[1].
  b.setMoment(M, check<LuaBehaviour::Action>(L, 2));
  return 0;
}
template <LuaBehaviour::Moment M>
constexpr script::Member momentField(const char* name) {
  return {name, K::Field, &l_get_moment<M>, &l_set_moment<M>, script::typed<LuaBehaviour::Action>};
}

// A per-frame callback must be listed with frameField: its setter keeps the engine's pass flag in
// step with the callback, which momentField's does not.
const script::Member behaviourMembers[] = {
    momentField<LuaBehaviour::OnStart>("onStart"),
    momentField<LuaBehaviour::OnEnable>("onEnable"),
    momentField<LuaBehaviour::OnDisable>("onDisable"),
    frameField<LuaBehaviour::UpdatePass>("onUpdate"),
    frameField<LuaBehaviour::LateUpdatePass>("onLateUpdate"),
    frameField<LuaBehaviour::FixedUpdatePass>("onFixedUpdate"),
    momentField<LuaBehaviour::OnDestroy>("onDestroy"),
    momentField<LuaBehaviour::OnValueChanged>("onValueChanged"),
    {"values", K::Field, &l_get_values, &l_set_values, script::typed<LuaBehaviour::Values>},
    {"luaPath", K::Field, &l_get_luaPath, &l_set_luaPath, script::typed<std::string>},
    {"component", K::Field, &l_get_component, &l_set_component, script::typed<std::optional<script::TableRef>>},
};

// objValue: a scene object or a component (shown through the generic component class), nil when
// unset or destroyed.
int l_get_objValue(lua_State* L) {
  const ValueData::Object& o = script::self<ValueData>(L).objValue;
  if (auto* so = std::get_if<engine::SceneWeak<engine::SceneObject>>(&o)) {
    auto p = so->lock();
    push(L, p && !p->destroyed() ? p.get() : nullptr);
  } else if (auto* c = std::get_if<engine::SceneWeak<engine::Component>>(&o)) {
    auto p = c->lock();
    push(L, p && !p->destroyed() ? p.get() : nullptr);
  } else {
    lua_pushnil(L);
  }
  return 1;
}
int l_set_objValue(lua_State* L) {
  ValueData& v = script::self<ValueData>(L);
  if (lua_isnil(L, 2)) {
    v.objValue = std::monostate{};
  } else if (auto so = script::get<engine::SceneObject*>(L, 2); so && *so) {
    v.objValue = (*so)->weak_from_this();
  } else if (auto c = script::get<engine::Component*>(L, 2); c && *c) {
    v.objValue = (*c)->weak_from_this();
  } else {
    script::argError(L, 2, "Engine.SceneObject, a component or nil");
  }
  return 0;
}

int l_valueData_new(lua_State* L) {
  // Made shared, since a behaviour's `values` list holds shared pointers to its records.
  push(L, std::make_shared<ValueData>());
  return 1;
}

const script::Member valueDataMembers[] = {
    field<&ValueData::key>("key"),
    field<&ValueData::value>("value"),
    field<&ValueData::strValue>("strValue"),
    {"objValue", K::Field, &l_get_objValue, &l_set_objValue,
     script::typed<script::OneOf<engine::SceneObject*, script::AnyComponent, script::Nil>>},
    field<&ValueData::boolValue>("boolValue"),
    field<&ValueData::type>("type"),
};

// The quick path of AddComponent(LuaBehaviour), taken while scripts have no "bind": nothing in the
// making of a behaviour then calls the runtime.
uint32_t quickAddBehaviour(script::Box& object, script::Box& box) {
  struct Unbound {
    Unbound() { LuaBehaviour::bindKnownAbsent = true; }
    ~Unbound() { LuaBehaviour::bindKnownAbsent = false; }
  };
  script::FfiCallScope ffiCall;
  try {
    if (!object.alive() || !object.sceneObject) return 0;
    Unbound unbound;
    LuaBehaviour& b = object.sceneObject->addComponent<LuaBehaviour>();
    script::fillBox(box, b, &b);
    return box.handle.slot;
  } catch (...) {
    return 0;  // AddComponent itself reports it
  }
}

// The usual component operations plus the quick path. Once a global "bind" exists the quick path
// must not be used, because its behaviours would never be handed to it.
script::ComponentOps behaviourOps() {
  script::ComponentOps ops = script::componentOps<LuaBehaviour>();
  ops.quickAdd = &quickAddBehaviour;
  ops.quickUnlessGlobal = "bind";
  return ops;
}

}  // namespace

const script::MemberDoc behaviourDocs[] = {
    {"onStart", "Called once before the component's first frame."},
    {"onEnable", "Called when the component is enabled."},
    {"onDisable", "Called when the component is disabled."},
    {"onUpdate", "Called every frame."},
    {"onLateUpdate", "Called every frame after every onUpdate."},
    {"onFixedUpdate", "Called every fixed step (Engine.Time's fixed step, 0.02 s by default)."},
    {"onDestroy", "Called when the component is destroyed."},
    {"onValueChanged", "Set and called by scripts only."},
    {"values", "The named values the scene set up for the component."},
    {"luaPath", "The script path the scene set up for the component."},
    {"component", "The bound script table, which bind stores; nil until bound."},
};

void bindLuaBehaviour(lua_State* L) {
  script::registerClass(L, {.name = "LuaBehaviour",
                            .kind = script::ClassKind::Component,
                            .type = script::typeOf<LuaBehaviour>(),
                            .members = behaviourMembers,
                            .component = behaviourOps(),
                            .doc = "A component whose behaviour is a script table: each moment of its life calls its callback with that table.",
                            .docs = behaviourDocs});
}

const script::MemberDoc valueDataDocs[] = {
    {"New", "An empty value."},
    {"key", "The value's name."},
    {"value", "A number value."},
    {"strValue", "A text value."},
    {"objValue", "A scene object or component value; nil when unset or destroyed."},
    {"boolValue", "A true-or-false value."},
    {"type", "Which value field the entry uses."},
};

void bindLuaBehaviourValueData(lua_State* L) {
  script::registerClass(L, {.name = "ValueData",
                            .table = "LuaBehaviour",
                            .kind = script::ClassKind::Plain,
                            .type = script::typeOf<ValueData>(),
                            .construct = &l_valueData_new,
                            .constructTypes = script::typed<std::shared_ptr<ValueData>()>,
                            .members = valueDataMembers,
                            .doc = "A named value of a LuaBehaviour; type says which of the value fields it uses.",
                            .docs = valueDataDocs});
}
