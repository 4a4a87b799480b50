// Engine.Screen (the screen the player simulates) and Engine.Input (the pointer as mouse and touch,
// the keyboard by SDL's key names in lower case).
#include "platform/engine/Engine.h"
#include "platform/engine/HostError.h"
#include "platform/engine/Keyboard.h"
#include "platform/engine/Pointer.h"
#include "platform/script/DeclaredTypes.h"
#include "platform/script/StandardTables.h"
#include "platform/script/Value.h"

namespace script {
namespace {

// The size is asked of the running engine at each access and nothing is kept between calls. The
// returned 1 tells Lua how many pushed values are results.
int l_width(lua_State* L) {
  push(L, engine::Engine::running().screenWidth());
  return 1;
}
int l_height(lua_State* L) {
  push(L, engine::Engine::running().screenHeight());
  return 1;
}

// Both fields have a getter and a null in the setter's place.
const Member screenMembers[] = {
    {"width", Kind::StaticField, &l_width, nullptr, typed<int>},
    {"height", Kind::StaticField, &l_height, nullptr, typed<int>},
};

// The pointer is the one mouse button (0) and, while held, the one touch.
template <bool (engine::Pointer::*State)() const>
int l_button(lua_State* L) {
  // The argument is checked before it is compared. Button 0 then asks the pointer through State,
  // while 1 or 2 gives false without asking it, so another button is not an error.
  int button = check<int>(L, 1);
  push(L, button == 0 && (engine::Engine::running().pointer().*State)());
  return 1;
}
int l_mousePosition(lua_State* L) {
  push(L, engine::Engine::running().pointer().position());
  return 1;
}
int l_touchCount(lua_State* L) {
  // Uses the same held() as GetMouseButton, so a held pointer gives touchCount 1 and
  // GetMouseButton(0) true.
  push(L, engine::Engine::running().pointer().held() ? 1 : 0);
  return 1;
}

// A name that is no key is a mistake in the script, not a key that is never held.
template <bool (engine::Keyboard::*State)(int) const>
int l_key(lua_State* L) {
  auto name = check<std::string_view>(L, 1);
  int key = engine::Keyboard::keyIndex(name);
  if (key < 0)
    throw engine::HostError("unknown key name '" + std::string(name) +
                            "' (SDL's key names in lower case: \"a\", \"space\", \"escape\", \"left shift\", \"f11\")");
  push(L, (engine::Engine::running().keyboard().*State)(key));
  return 1;
}
int l_inputString(lua_State* L) {
  push(L, std::string_view(engine::Engine::running().keyboard().inputString()));
  return 1;
}

const Member inputMembers[] = {
    {"mousePosition", Kind::StaticField, &l_mousePosition, nullptr, typed<engine::Vector2>},
    {"touchCount", Kind::StaticField, &l_touchCount, nullptr, typed<int>},
    {"GetMouseButton", Kind::Static, &l_button<&engine::Pointer::held>, nullptr, typed<bool(int)>},
    {"GetMouseButtonDown", Kind::Static, &l_button<&engine::Pointer::pressedThisFrame>, nullptr, typed<bool(int)>},
    {"GetMouseButtonUp", Kind::Static, &l_button<&engine::Pointer::releasedThisFrame>, nullptr, typed<bool(int)>},
    {"GetKey", Kind::Static, &l_key<&engine::Keyboard::held>, nullptr, typed<bool(std::string)>},
    {"GetKeyDown", Kind::Static, &l_key<&engine::Keyboard::downThisFrame>, nullptr, typed<bool(std::string)>},
    {"GetKeyUp", Kind::Static, &l_key<&engine::Keyboard::upThisFrame>, nullptr, typed<bool(std::string)>},
    {"inputString", Kind::StaticField, &l_inputString, nullptr, typed<std::string>},
};

}  // namespace

const script::MemberDoc screenDocs[] = {
    {"width", "The screen's width in pixels."},
    {"height", "The screen's height in pixels."},
};

const script::MemberDoc inputDocs[] = {
    {"mousePosition", "The pointer's position in screen pixels."},
    {"touchCount", "1 while the pointer is pressed, else 0."},
    {"GetMouseButton", "Whether the button (0: the pointer) is held.", "button"},
    {"GetMouseButtonDown", "Whether the button was pressed this frame.", "button"},
    {"GetMouseButtonUp", "Whether the button was released this frame.", "button"},
    {"GetKey", "Whether the key is held; a name that is no key is an error.", "name"},
    {"GetKeyDown", "Whether the key went down this frame.", "name"},
    {"GetKeyUp", "Whether the key went up this frame.", "name"},
    {"inputString", "The text typed this frame (\"\\n\" for return, \"\\b\" for backspace)."},
};

void bindScreenInput(lua_State* L) {
  registerClass(L, {.name = "Screen", .table = "Engine", .kind = ClassKind::Static, .members = screenMembers,
                    .doc = "The screen the player simulates (--size).",
                    .docs = screenDocs});
  registerClass(L, {.name = "Input", .table = "Engine", .kind = ClassKind::Static, .members = inputMembers,
                    .doc = "The pointer as mouse and touch, and the keyboard by SDL's key names in lower case (\"escape\", \"space\", \"a\").",
                    .docs = inputDocs});
}

}  // namespace script
