// Keys and typed text from the window's events into the engine's keyboard, named as scripts know
// them (SDL's key names in lower case; the device's back button is "escape").
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>

namespace engine {
class Engine;
}

namespace render {

// The name scripts know a key by; "" for a key the engine does not know.
std::string keyName(SDL_Keycode key);
// Queues the key or text event for frame `next`; false when the event is none of them.
bool scheduleKeyEvent(engine::Engine& engine, const SDL_Event& event, int64_t next);

}  // namespace render
