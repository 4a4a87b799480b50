// Engine.Time: the engine clock, read live on every access.
#include "platform/engine/Engine.h"
#include "platform/engine/HostError.h"
#include "platform/script/DeclaredTypes.h"
#include "platform/script/StandardTables.h"
#include "platform/script/Value.h"

namespace script {
namespace {

// Looked up again on each access, so no getter here holds a reference to a clock between calls.
engine::Time& clock() { return engine::Engine::running().time(); }

int l_time(lua_State* L) {
  push(L, clock().time());
  return 1;
}
int l_deltaTime(lua_State* L) {
  push(L, clock().deltaTime());
  return 1;
}
// The cast picks how the count reaches the script: a double is pushed as a plain Lua number,
// matching the declared type below, while a 64-bit integer would be pushed as a boxed cdata value.
int l_frameCount(lua_State* L) {
  push(L, static_cast<double>(clock().frameCount()));
  return 1;
}
int l_realtimeSinceStartup(lua_State* L) {
  push(L, clock().realtimeSinceStartup());
  return 1;
}

// The null after each getter is the setter slot, so none of these fields has a function for
// assignment.
const Member members[] = {
    {"time", Kind::StaticField, &l_time, nullptr, typed<double>},
    {"deltaTime", Kind::StaticField, &l_deltaTime, nullptr, typed<double>},
    {"frameCount", Kind::StaticField, &l_frameCount, nullptr, typed<double>},
    {"realtimeSinceStartup", Kind::StaticField, &l_realtimeSinceStartup, nullptr, typed<double>},
};

}  // namespace

const script::MemberDoc timeDocs[] = {
    {"time", "Seconds of game time since start-up (with --fixed-clock, exactly one frame step a frame)."},
    {"deltaTime", "Seconds from the last frame to this one."},
    {"frameCount", "The number of frames run so far."},
    {"realtimeSinceStartup", "Seconds since start-up by the wall clock (with --fixed-clock, the game's clock)."},
};

// Registered with neither a host type nor a constructor: the getters take no self and go to the
// running engine instead.
void bindTime(lua_State* L) {
  registerClass(L, {.name = "Time", .table = "Engine", .kind = ClassKind::Static, .members = members,
                    .doc = "The game's clock, read live.",
                    .docs = timeDocs});
}

}  // namespace script
