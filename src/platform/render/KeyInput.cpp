#include "platform/render/KeyInput.h"

#include <cctype>

#include "platform/engine/Engine.h"
#include "platform/engine/Keyboard.h"

namespace render {

std::string keyName(SDL_Keycode key) {
  if (key == SDLK_AC_BACK) return "escape";  // a phone's back button
  std::string name = SDL_GetKeyName(key);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return engine::Keyboard::keyIndex(name) < 0 ? std::string() : name;
}

bool scheduleKeyEvent(engine::Engine& engine, const SDL_Event& event, int64_t next) {
  using Action = engine::KeyStep::Action;
  engine::Keyboard& keyboard = engine.keyboard();
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (event.key.repeat) return true;
      std::string name = keyName(event.key.keysym.sym);
      if (name.empty()) return true;
      bool down = event.type == SDL_KEYDOWN;
      // Printable keys type through SDL_TEXTINPUT (with the layout and shift applied); the ones that
      // type a control character do it here.
      std::string typed = engine::Keyboard::typedBy(name);
      if (!down || typed.size() != 1 || std::isprint(static_cast<unsigned char>(typed[0]))) typed.clear();
      keyboard.schedule({next, down ? Action::Down : Action::Up, engine::Keyboard::keyIndex(name), typed});
      return true;
    }
    case SDL_TEXTINPUT:
      keyboard.schedule({next, Action::Text, -1, event.text.text});
      return true;
    default: return false;
  }
}

}  // namespace render
