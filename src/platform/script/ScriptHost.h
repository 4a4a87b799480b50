// The script runtime's client component. Adding it to a scene object starts the runtime (in awake):
// loader, default module path, libraries, the Std and Engine tables, the host's registrar, then the
// script "Main" through the loader and the global Main(); OnSceneLoaded(0) follows, OnQuit() runs
// once: when the component is destroyed and the VM closes, or before os.exit leaves. Deferred
// handle releases flush every frame. The host configures it before adding it, through the static setters. Main thread only.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/script/FileLoader.h"
#include "platform/script/Ref.h"
#include "platform/script/Runtime.h"

namespace script {

class ScriptHost : public engine::Component {
 public:
  // The runtime shares ownership of the loader, so scripts replacing the current one cannot pull it
  // away from under the running VM.
  using LoaderProvider = std::function<std::shared_ptr<FileLoader>()>;
  using Registrar = std::function<void(lua_State*)>;

  static void setLoaderProvider(LoaderProvider provider);
  static void setRegistrar(Registrar registrar);
  static void setOpenLuaSocket(bool open);
  static void setOpenLuaDebugger(bool open);
  // The start script's arguments (`arg[1..n]` and its `...`).
  static void setArguments(std::vector<std::string> arguments);
  // Runs in place of the start script and Main once the runtime is up (a test runner); false marks
  // the start as failed. None: the start script as usual.
  using Start = std::function<bool(Runtime&)>;
  static void setStart(Start start);

  // The live client component, null when none (the runtime counts as running while it exists).
  static ScriptHost* instance();
  static bool running() { return instance() != nullptr; }
  // The last start of the scripts failed: the runtime did not start, the start script did not load
  // or run, it defines no function Main, or Main raised. The error is logged at error level.
  static bool startFailed();

  ~ScriptHost() override;
  Runtime* runtime() const { return runtime_.get(); }

  void awake() override;
  void update() override;
  void onDestroy() override;
  // The game's OnQuit, once: later calls (and the one at destruction) do nothing.
  void runOnQuit();

 private:
  void shutdown();

  std::unique_ptr<Runtime> runtime_;
  FunctionRef onSceneLoaded_;
  FunctionRef onQuit_;
};

}  // namespace script
