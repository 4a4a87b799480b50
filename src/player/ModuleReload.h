// Reload in place: the modules of changed script files run again inside the running game. Each
// package.loaded entry whose name leads to a changed file ("ui.hero" or "ui/hero" for
// src/Lua/ui/hero.lua or src/Lua/ui/hero/init.lua) is required afresh; a module that fails keeps its old value and its error stays
// on screen until a reload succeeds. The game's global OnReload(names) is called with the names
// reloaded. A file no module came from is left for the next require. Main thread only.
#pragma once
#include <string>
#include <vector>

namespace engine {
class Engine;
}

struct ReloadOutcome {
  std::vector<std::string> reloaded;  // module names
  std::vector<std::string> failed;    // error messages, one a module
};

// `paths` are relative to the game folder ("assets/src/Lua/hero.lua"). Logs what it did.
ReloadOutcome reloadModules(engine::Engine& engine, const std::vector<std::string>& paths);
