#include "platform/script/ScriptHost.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/HostError.h"
#include "platform/engine/Log.h"
#include "platform/script/Call.h"
#include "platform/script/DebugTaps.h"

namespace script {
namespace {

struct Config {
  ScriptHost::LoaderProvider loader;
  ScriptHost::Registrar registrar;
  bool openLuaSocket = true;
  bool openLuaDebugger = false;
  std::vector<std::string> arguments;
  ScriptHost::Start start;
};

Config& config() {
  static Config c;
  return c;
}

ScriptHost* liveHost = nullptr;
// Not cleared by shutdown, so the outcome of the last start can still be asked once the host is
// gone.
bool lastStartFailed = false;

// A script call whose error is logged and contained; false after an error.
template <class... A>
bool callLogged(const FunctionRef& fn, const A&... args) {
  // An absent handle counts as success because scripts may leave out OnSceneLoaded and OnQuit;
  // awake therefore tests for a missing Main itself.
  if (!fn) return true;
  try {
    Call c(fn);
    (c.arg(args), ...);
    c.invoke(0);
    return true;
  } catch (const std::exception& e) {
    engine::Log::error(e.what());
    return false;
  }
}

// os.exit as stock Lua takes it (a status, true, false or none), but leaving through the host: the
// game's OnQuit runs first, and the host writes out the log and the run's files before the process
// ends. The scene is not torn down: the call is inside a running script.
int l_exit(lua_State* L) {
  int status = 0;
  if (lua_isboolean(L, 1)) status = lua_toboolean(L, 1) ? EXIT_SUCCESS : EXIT_FAILURE;
  else status = static_cast<int>(luaL_optinteger(L, 1, EXIT_SUCCESS));
  if (ScriptHost* host = ScriptHost::instance()) host->runOnQuit();
  if (engine::Engine* e = engine::Engine::current()) e->exitNow(status);
  std::fflush(nullptr);
  std::exit(status);
}

void replaceOsExit(lua_State* L) {
  lua_getglobal(L, "os");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  lua_pushcfunction(L, &l_exit);
  lua_setfield(L, -2, "exit");
  lua_pop(L, 1);
}

}  // namespace

void ScriptHost::setLoaderProvider(LoaderProvider provider) { config().loader = std::move(provider); }
void ScriptHost::setRegistrar(Registrar registrar) { config().registrar = std::move(registrar); }
void ScriptHost::setOpenLuaSocket(bool open) { config().openLuaSocket = open; }
void ScriptHost::setOpenLuaDebugger(bool open) { config().openLuaDebugger = open; }
void ScriptHost::setArguments(std::vector<std::string> arguments) { config().arguments = std::move(arguments); }
void ScriptHost::setStart(Start start) { config().start = std::move(start); }

ScriptHost* ScriptHost::instance() { return liveHost; }
bool ScriptHost::startFailed() { return lastStartFailed; }

ScriptHost::~ScriptHost() { shutdown(); }

void ScriptHost::awake() {
  liveHost = this;
  lastStartFailed = true;  // until Main has returned
  const Config& cfg = config();
  if (!cfg.loader) {
    engine::Log::error("[ScriptHost] no script file loader is set; scripts do not start");
    return;
  }
  try {
    auto begin = std::chrono::steady_clock::now();
    runtime_ = std::make_unique<Runtime>(cfg.loader(), RuntimeOptions{.openLuaSocket = cfg.openLuaSocket});
    replaceOsExit(runtime_->state());
    if (cfg.registrar) cfg.registrar(runtime_->state());
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
    // printf's %g is the stream's default form; the first string stream of a process would cost
    // more than the registering it reports.
    char text[64];
    std::snprintf(text, sizeof text, "Register lua type cost time: %g", took.count());
    engine::Log::debug(text);
  } catch (const std::exception& e) {
    engine::Log::error(std::string("[ScriptHost] the script runtime did not start: ") + e.what());
    runtime_.reset();
    return;
  }
  if (cfg.openLuaDebugger) engine::Log::info("[ScriptHost] no remote debugger is available in this build");
  if (debugTaps.runtimeStarted) debugTaps.runtimeStarted(debugTaps.context, *runtime_);

  if (cfg.start) {
    lastStartFailed = !cfg.start(*runtime_);
    return;
  }
  try {
    runtime_->runStartFile("Main", cfg.arguments);
  } catch (const std::exception& e) {
    engine::Log::error(e.what());
    return;
  }
  onSceneLoaded_ = runtime_->findFunction("OnSceneLoaded");
  onQuit_ = runtime_->findFunction("OnQuit");
  FunctionRef main = runtime_->findFunction("Main");
  if (!main) {
    engine::Log::error("[ScriptHost] the start script defines no global function Main");
    return;
  }
  lastStartFailed = !callLogged(main);
  // The engine has one scene, build index 0, loaded once.
  callLogged(onSceneLoaded_, 0);
}

void ScriptHost::runOnQuit() {
  FunctionRef onQuit = std::exchange(onQuit_, {});
  callLogged(onQuit);
}

void ScriptHost::update() {
  if (runtime_) runtime_->flushReleases();
}

void ScriptHost::onDestroy() { shutdown(); }

void ScriptHost::shutdown() {
  if (liveHost == this) liveHost = nullptr;
  if (!runtime_) return;
  runOnQuit();
  onSceneLoaded_.reset();
  runtime_->flushReleases();
  if (debugTaps.runtimeEnding) debugTaps.runtimeEnding(debugTaps.context, *runtime_);
  runtime_.reset();
}

}  // namespace script
