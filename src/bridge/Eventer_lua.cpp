// Script binding of Eventer, a component: the class-level add and remove, and the seven handler
// fields. Also the classes of what its handlers receive, Engine.UiEventData and
// Engine.CollisionRecord (read-only records).
#include "bridge/Eventer.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/UiEventSystem.h"
#include "platform/script/Adapt.h"
#include "platform/script/Binder.h"
#include "platform/script/CallbackValue.h"
#include "platform/script/Value.h"

namespace {
using script::adapt;
using script::getter;
using script::push;
using script::setter;
using K = script::Kind;

// Each handler name is written once here, so the name scripts use cannot drift from the C++ member
// that the getter and setter reach.
#define EVENTER_HANDLER(name) {#name, K::Field, &getter<&Eventer::name>, &setter<&Eventer::name>}
// Static entries are called on the class itself, the fields on one Eventer. Its other public
// members, such as isOnUI and the over-UI statics, are not listed in this table.
const script::Member eventerMembers[] = {
    {"add", K::Static, &adapt<&Eventer::add>},
    {"remove", K::Static, &adapt<&Eventer::remove>},
    EVENTER_HANDLER(onMouseDown),
    EVENTER_HANDLER(onMouseDrag),
    EVENTER_HANDLER(onMouseUp),
    EVENTER_HANDLER(onMouseClick),
    EVENTER_HANDLER(onCollisionEnter),
    EVENTER_HANDLER(onCollisionExit),
    EVENTER_HANDLER(onCollisionStay),
};
#undef EVENTER_HANDLER

// Read-only fields of a record.
template <class Record, auto Member>
int field(lua_State* L) {
  // The member pointer is a template argument, so each record field gets its own plain Lua
  // function and needs no captured state.
  push(L, script::self<Record>(L).*Member);
  return 1;
}

// The record holds its event system weakly. The lock keeps the system alive during the push, and
// an expired or destroyed one is pushed as a null pointer. Scripts receive the system's scene
// object, not the system itself.
int l_eventSystem(lua_State* L) {
  auto system = script::self<engine::UiEventData>(L).eventSystem.lock();
  push(L, system && !system->destroyed() ? &system->sceneObject() : nullptr);
  return 1;
}

using engine::UiEventData;
using script::typed;
using ObjectOrNil = std::optional<engine::SceneObject*>;
// The nullptr after each getter is the setter slot, which is what makes these fields read-only.
// eventSystem is typed as an optional because its getter can push null.
const script::Member eventDataMembers[] = {
    {"position", K::Field, &field<UiEventData, &UiEventData::position>, nullptr, typed<engine::Vector2>},
    {"pressPosition", K::Field, &field<UiEventData, &UiEventData::pressPosition>, nullptr, typed<engine::Vector2>},
    {"delta", K::Field, &field<UiEventData, &UiEventData::delta>, nullptr, typed<engine::Vector2>},
    {"dragging", K::Field, &field<UiEventData, &UiEventData::dragging>, nullptr, typed<bool>},
    {"eventSystem", K::Field, &l_eventSystem, nullptr, typed<ObjectOrNil>},
};

// Both tests are needed: lock() fails once the object's memory is gone, while destroyed() catches
// an object that some pointer still keeps alive.
int l_collisionObject(lua_State* L) {
  auto object = script::self<engine::CollisionRecord>(L).object.lock();
  push(L, object && !object->destroyed() ? object.get() : nullptr);
  return 1;
}

using engine::CollisionRecord;
const script::Member collisionMembers[] = {
    {"sceneObject", K::Field, &l_collisionObject, nullptr, typed<ObjectOrNil>},
    {"contactPoint", K::Field, &field<CollisionRecord, &CollisionRecord::contactPoint>, nullptr, typed<engine::Vector3>},
    {"relativeVelocity", K::Field, &field<CollisionRecord, &CollisionRecord::relativeVelocity>, nullptr,
     typed<engine::Vector3>},
};

}  // namespace

const script::MemberDoc eventerDocs[] = {
    {"add", "Calls fn(eventData) when an event of kind reaches the component's object (kind: a number of the table below).", "component, kind, fn"},
    {"remove", "Removes every handler added for the component's object.", "component"},
    {"onMouseDown", "Called with the pointer's position when it is pressed on the object's collider."},
    {"onMouseDrag", "Called with the pointer's position while it drags on the object's collider."},
    {"onMouseUp", "Called with the pointer's position when it is released after a press on the object's collider."},
    {"onMouseClick", "Called with the pointer's position on a press and release on the object's collider."},
    {"onCollisionEnter", "Called when a collision begins."},
    {"onCollisionExit", "Called when a collision ends."},
    {"onCollisionStay", "Called every step while a collision lasts."},
};

const script::MemberDoc uiEventDataDocs[] = {
    {"position", "The pointer's position in screen pixels."},
    {"pressPosition", "Where the press began."},
    {"delta", "How far the pointer moved since the last event."},
    {"dragging", "Whether the pointer is dragging."},
    {"eventSystem", "The scene's \"EventSystem\" object, or nil."},
};

const script::MemberDoc collisionRecordDocs[] = {
    {"sceneObject", "The other object of the collision, or nil when it is gone."},
    {"contactPoint", "Where they touch."},
    {"relativeVelocity", "Their velocity relative to each other."},
};

void bindEventer(lua_State* L) {
  script::registerClass(L, {.name = "Eventer",
                            .kind = script::ClassKind::Component,
                            .type = script::typeOf<Eventer>(),
                            .members = eventerMembers,
                            .component = script::componentOps<Eventer>(),
                            .doc = "Pointer, UI and collision events to script handlers; add one by the event's kind (the numbers below).",
                            .docs = eventerDocs});
  script::registerClass(L, {.name = "UiEventData",
                            .table = "Engine",
                            .kind = script::ClassKind::Plain,
                            .type = script::typeOf<engine::UiEventData>(),
                            .members = eventDataMembers,
                            .doc = "What a UI event handler gets: where the pointer is and was pressed, and whether it drags.",
                            .docs = uiEventDataDocs});
  script::registerClass(L, {.name = "CollisionRecord",
                            .table = "Engine",
                            .kind = script::ClassKind::Plain,
                            .type = script::typeOf<engine::CollisionRecord>(),
                            .members = collisionMembers,
                            .doc = "What a collision handler gets.",
                            .docs = collisionRecordDocs});
}
