// Engine.Camera, a component: scripts find the scene's camera (Engine.Camera.main, or GetComponent on
// its object) to hand it to what works on cameras.
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/script/DeclaredTypes.h"
#include "platform/script/Binder.h"
#include "platform/script/StandardTables.h"
#include "platform/script/Value.h"

namespace script {
namespace {

int l_main(lua_State* L) {
  engine::Engine* e = engine::Engine::current();
  push(L, e ? engine::Camera::main(*e) : nullptr);
  return 1;
}

const Member members[] = {
    {"main", Kind::StaticField, &l_main, nullptr, typed<std::optional<engine::Camera*>>},
};

}  // namespace

const script::MemberDoc cameraDocs[] = {
    {"main", "The first scene's \"Main Camera\", or nil when it is gone."},
};

void bindCamera(lua_State* L) {
  registerClass(L, {.name = "Camera",
                    .table = "Engine",
                    .kind = ClassKind::Component,
                    .type = typeOf<engine::Camera>(),
                    .members = members,
                    .component = componentOps<engine::Camera>(),
                    .doc = "The scene's camera, which effects such as gray work on.",
                    .docs = cameraDocs});
}

}  // namespace script
