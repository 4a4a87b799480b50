/*
 * Stands as the engine's frame output until a renderer is needed, then loads one from a shared
 * module and passes calls on to it. Loading goes through load(), called directly or from the first
 * frame with a GUI. presenter_ and failed_ remember the outcome, so the module is tried only once.
 * Until a presenter exists, polling and redrawing do nothing.
 */
#include "player/ScreenLoader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* MODULE_NAME = "luahost-render.so";

std::vector<fs::path> moduleCandidates() {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // With no path to the executable the list is empty, and load() fails without trying a file.
  if (ec) return out;
  // Beside the program in the build tree; in the library directory of an installed tree.
  out.push_back(self.parent_path() / MODULE_NAME);
  out.push_back((self.parent_path() / LUAHOST_MODULE_RELDIR / MODULE_NAME).lexically_normal());
  return out;
}

}  // namespace

std::string checkScreenshotPaths(const std::vector<render::Screenshot>& screenshots) {
  for (const auto& shot : screenshots) {
    fs::path dir = fs::path(shot.file).parent_path();
    std::error_code ec;
    if (shot.file.empty() || fs::is_directory(shot.file, ec)) return "screenshot file name missing: " + shot.file;
    // A bare name such as "a.png" has an empty parent and passes.
    if (!dir.empty() && !fs::is_directory(dir, ec)) return "screenshot directory does not exist: " + dir.string();
  }
  return {};
}

ScreenLoader::ScreenLoader(engine::Engine& engine, render::RenderSettings settings)
    : engine_(engine), settings_(std::move(settings)) {
  engine_.setFrameOutput(this);
}

ScreenLoader::~ScreenLoader() {
  presenter_.reset();  // gives the engine's frame output back
  engine_.setFrameOutput(nullptr);
  // The module stays loaded: objects it made (the GUI's fonts, textures' cached state) may be
  // released later in the process.
}

bool ScreenLoader::load() {
  if (presenter_) return true;
  if (failed_) return false;
  // Set before the attempt so that every early return leaves it set; later frames then neither
  // retry nor log again.
  failed_ = true;
  std::string tried;
  for (const fs::path& candidate : moduleCandidates()) {
    module_ = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module_) break;
    // dlerror() is read here, before the next dlopen can replace its message.
    tried += std::string(tried.empty() ? "" : "; ") + dlerror();
  }
  if (!module_) {
    error_ = "cannot load the renderer module " + std::string(MODULE_NAME) + ": " + tried;
    return false;
  }
  auto make = reinterpret_cast<render::MakePresenter>(dlsym(module_, "luahost_make_presenter"));
  if (!make) {
    error_ = std::string("the renderer module has no entry point: ") + MODULE_NAME;
    return false;
  }
  presenter_.reset(make(engine_, settings_, &error_));
  if (!presenter_) return false;
  failed_ = false;
  return true;
}

void ScreenLoader::beginFrame(engine::Engine& engine, bool hasGui) {
  if (!hasGui || presenter_ || failed_) return;
  if (!load()) {
    engine::Log::error("[luahost] no GUI: " + error_);
    return;
  }
  // This frame's call came to the loader, so it is handed on here.
  presenter_->beginFrame(engine, hasGui);  // the renderer is the engine's output from now on
}

void ScreenLoader::pollEvents(engine::Engine& engine) {
  if (presenter_) presenter_->pollEvents(engine);
}

void ScreenLoader::redrawHeld(engine::Engine& engine) {
  if (presenter_) presenter_->redrawHeld(engine);
}

std::vector<std::string> ScreenLoader::errors() const { return presenter_ ? presenter_->errors() : std::vector<std::string>{}; }

std::vector<render::Screenshot> ScreenLoader::pendingScreenshots() const {
  // Without a presenter no picture was taken, so all the requested ones are still pending.
  return presenter_ ? presenter_->pendingScreenshots() : settings_.screenshots;
}
