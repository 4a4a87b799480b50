// The window's key names against SDL's own: every name scripts may ask for is one SDL knows, and
// SDL's keys come back under those names (the back button as "escape").
#include <gtest/gtest.h>

#include "platform/engine/Keyboard.h"
#include "platform/render/KeyInput.h"

namespace {

TEST(KeyInput, EveryKeyNameIsSdlsOwnInLowerCase) {
  for (std::string_view name : engine::Keyboard::keyNames()) {
    SDL_Keycode key = SDL_GetKeyFromName(std::string(name).c_str());
    EXPECT_NE(key, SDLK_UNKNOWN) << "'" << name << "' is no SDL key name";
    EXPECT_EQ(render::keyName(key), name);
  }
  struct Case {
    SDL_Keycode key;
    const char* name;
  } cases[] = {{SDLK_a, "a"},           {SDLK_ESCAPE, "escape"}, {SDLK_AC_BACK, "escape"}, {SDLK_LSHIFT, "left shift"},
               {SDLK_F11, "f11"},       {SDLK_KP_ENTER, "keypad enter"}, {SDLK_SPACE, "space"}, {SDLK_AUDIOPLAY, ""}};
  for (const auto& c : cases) EXPECT_EQ(render::keyName(c.key), c.name) << c.name;
}

}  // namespace
