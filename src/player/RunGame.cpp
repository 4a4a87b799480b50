#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "boot/Main.h"
#include "boot/QXINIT.h"
#include "console/DebuggerX.h"
#include "debug/DebugSession.h"
#include "bundle/AstcDecoders.h"
#include "bundle/ReaderBundle.h"
#include "net/SocketManager.h"
#include "net/WebDownload.h"
#include "platform/android/Activity.h"
#include "platform/engine/Assets.h"
#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/source/PackageSource.h"
#include "platform/engine/Image.h"
#include "platform/engine/Keyboard.h"
#include "platform/engine/Pointer.h"
#include "platform/engine/PollingWorker.h"
#include "platform/engine/RawImage.h"
#include "platform/engine/Report.h"
#include "platform/engine/Text.h"
#include "platform/engine/Trace.h"
#include "platform/engine/UiEventSystem.h"
#include "platform/engine/UiHitTester.h"
#include "player/LoadingEcho.h"
#include "player/LuaSampler.h"
#include "player/ModuleReload.h"
#include "player/ReloadChannel.h"
#include "player/ScreenLoader.h"
#include "player/LogPrinter.h"
#include "player/Player.h"
#include "player/RunStatus.h"
#include "player/StopSignals.h"
#include "platform/script/Call.h"
#include "platform/script/ScriptHost.h"
#include "platform/script/StdoutOrder.h"

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kLeakCheckAtExit = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kLeakCheckAtExit = true;
#else
constexpr bool kLeakCheckAtExit = false;
#endif
#else
constexpr bool kLeakCheckAtExit = false;
#endif

namespace {

// The first scene: the loading screen's widgets (the background picture centred, the bar and its
// text along the bottom), the event system and the boot object.
void buildFirstScene(engine::Engine& e, const RunOptions& options) {
  const float w = static_cast<float>(e.screenWidth()), h = static_cast<float>(e.screenHeight());
  auto& canvas = e.createObject("Canvas");
  canvas.addComponent<engine::UiHitTester>();
  auto& loading = canvas.addChild("Loading");
  auto& bg = loading.addChild("Bg");
  auto& text = bg.addChild("Text").addComponent<engine::Text>();
  // A line above the bar; a longer message grows upwards, up to three lines, instead of being cut.
  text.setScreenRect({w * 0.1f, h * 0.86f - 104, w * 0.8f, 96});
  text.setAlignment(engine::Alignment::LowerCenter);
  auto& bar = bg.addChild("Bar").addComponent<engine::Image>();
  bar.setScreenRect({w * 0.1f, h * 0.86f, w * 0.8f, std::max(4.0f, h * 0.025f)});
  bar.setColor({0.2f, 0.8f, 0.3f, 1});
  bar.setFillAmount(0);
  auto& raw = loading.addChild("Effect").addChild("RawImage").addComponent<engine::RawImage>();
  raw.setLocalPosition({w / 2, h / 2, 0});
  raw.setColor({1, 1, 1, 0});  // shows once the boot hands it the background picture
  e.createObject("EventSystem").addComponent<engine::UiEventSystem>();
  e.createObject("Main Camera").addComponent<engine::Camera>();
  auto& boot = e.createObject("Main");
  // Before the boot component, so that the console captures the boot's own messages.
  if (options.console) boot.addComponent<DebuggerX>();
  auto& main = boot.addComponent<Main>();
  main.hasZip = options.hasZip;
}

// The decode runner's defaults, once before any script can start a job; astcenc swaps in real
// block decoders for the do-nothing pair.
void setUpDecoders(const std::string& astcDecoder) {
  QXINIT::init();
  if (astcDecoder == "astcenc") QXINIT::initWith(&AstcDecoders::dec, &AstcDecoders::dech);
}

// --title, else the game's name: the package file's without its extension, or the folder's.
std::string windowTitle(const RunOptions& options) {
  if (!options.title.empty()) return options.title;
  fs::path game = fs::absolute(options.dir.empty() ? options.package : options.dir).lexically_normal();
  if (game.filename().empty()) game = game.parent_path();  // a folder given with a trailing "/"
  std::string name = options.dir.empty() ? game.stem().string() : game.filename().string();
  return name.empty() ? "luahost" : name;
}

// Each --external call reaches the boot object's Main at the start of its frame, as the device's
// caller would reach it.
void deliverExternalCalls(engine::Engine& e, const std::vector<RunOptions::ExternalCall>& calls) {
  for (const auto& call : calls)
    e.callAtFrameStart(call.frame, [&e, json = call.json] {
      engine::SceneObject* boot = e.find("Main");
      if (Main* main = boot ? boot->getComponent<Main>() : nullptr) main->onExternalInterface(json);
    });
}

// The fixed clock's step: one frame at the paced rate; frames run back to back count as 60 a second.
double fixedClockStep(double fps) { return fps > 0 ? 1.0 / fps : 1.0 / 60; }

// One line for each output the run was asked for that failed: pictures not written or never taken,
// the log file cut short, the report channel (whose last lines go out here).
void reportOutputs(RunStatus& status, const ScreenLoader& screen, const LogPrinter& printer, int64_t lastFrame,
                   const std::string& report) {
  if (std::string why = engine::Report::close(); !why.empty()) status.outputFailed("cannot write report: " + report + ": " + why);
  for (const auto& error : screen.errors()) status.outputFailed(error);
  for (const auto& shot : screen.pendingScreenshots())
    status.outputFailed("screenshot " + std::to_string(shot.frame) + ":" + shot.file + " was never taken (the run ended after frame " +
                        std::to_string(lastFrame) + ")");
  if (std::string failed = printer.failure(); !failed.empty()) status.outputFailed(failed);
}

// Why the run ends for its scripts' sake, or null.
const char* scriptFailure(const RunOptions& options) {
  if (script::ScriptHost::startFailed() && !options.keepRunning) return "the game's scripts did not start";
  if (Main::unpackFailed() && !options.keepRunning) return "the game's script archive could not be unpacked";
  if (options.strict && script::scriptErrorCount() > 0) return "a script error ended the run (--strict)";
  return nullptr;
}

// While the log's console is standard output, a script's own write there first lets the log's
// pending lines out, so that print and io.write come out in the order the script made them.
class ConsoleOrder {
 public:
  ConsoleOrder(LogPrinter& printer, bool onStandardOutput) {
    if (onStandardOutput) script::setBeforeStandardOutput([](void* p) { static_cast<LogPrinter*>(p)->flush(); }, &printer);
  }
  ~ConsoleOrder() { script::setBeforeStandardOutput(nullptr, nullptr); }
  ConsoleOrder(const ConsoleOrder&) = delete;
  ConsoleOrder& operator=(const ConsoleOrder&) = delete;
};

}  // namespace

int leaveAfterRun(int status) {
  // Once stdio is flushed everything the run wrote is out: the static destructors and the libraries'
  // exit handlers would only free what the process gives back anyway, and take a good part of a
  // short run's time. A worker that did not stop at quit would also still use what they destroy.
  // The sanitizer builds leave the normal way, for the leak check at exit.
  std::fflush(nullptr);
  // A stop signal ends the process by that signal, as it would have without the game's quit.
  if (status == 128 + StopSignals::received() && !kLeakCheckAtExit) StopSignals::endBySignal();
  if (kLeakCheckAtExit && engine::PollingWorkers::running() == 0) return status;
  std::_Exit(status);
}

namespace {

int fail(const std::string& message) {
  std::fprintf(stderr, "luahost: %s\n", message.c_str());
  return 1;
}


}  // namespace

std::string missingGame(const RunOptions& options) {
  std::error_code ec;
  if (options.dir.empty()) return fs::is_regular_file(options.package, ec) ? "" : "package not found: " + options.package;
  if (!fs::is_directory(options.dir, ec)) return "game folder not found: " + options.dir;
  if (!fs::is_directory(fs::path(options.dir) / "assets", ec)) return "not a game folder (no assets folder inside): " + options.dir;
  return "";
}

int runGame(const RunOptions& options) {
  std::error_code ec;
  if (std::string missing = missingGame(options); !missing.empty()) return fail(missing);
  fs::create_directories(options.data, ec);
  if (!fs::is_directory(options.data) || access(options.data.c_str(), R_OK | W_OK | X_OK) != 0)
    return fail("data directory is not usable: " + options.data);

  // A file that is no zip would otherwise pass as a package without entries, and the run would only
  // say that Main is missing.
  if (options.dir.empty()) {
    try {
      source::PackageSource::open(options.package);
    } catch (const source::SourceError& error) {
      return fail("package is not a readable zip file: " + options.package + " (" + error.reason() + ")");
    }
  }

  LogPrinter printer({.file = options.log,
                      .level = options.logLevel,
                      .time = options.logTime,
                      .append = options.appendLog,
                      .console = options.logToStandardError ? STDERR_FILENO : STDOUT_FILENO});
  if (!printer.ok()) return fail(printer.failure());
  ConsoleOrder order(printer, !options.logToStandardError);
    StopSignals stops(options.stop != nullptr, [&printer] {
    printer.writeBeforeForcedExit();
    engine::Report::flushOnSignal();
  });
  LoadingEcho echo;
  engine::Log::countRepeats(true);
  if (!options.report.empty())
    if (std::string why = engine::Report::open(options.report); !why.empty()) {
      std::fprintf(stderr, "luahost: cannot write report: %s\n", why.c_str());
      return 4;
    }

  // A game folder stands where the package file would: the engine's data path and the package
  // readers' path.
  std::string package = fs::absolute(options.dir.empty() ? options.package : options.dir).lexically_normal().string();
  while (package.size() > 1 && package.back() == '/') package.pop_back();
  std::string data = fs::absolute(options.data).lexically_normal().string();
  while (data.size() > 1 && data.back() == '/') data.pop_back();
  android::Activity::setPackageResourcePath(package);
  android::Activity::setVersionCode(options.versionCode);
  android::Activity::setExpansionDirectory(options.obbDir.empty() ? "" : fs::absolute(options.obbDir).lexically_normal().string());
  SocketManager::setProbeHost(options.probeHost);
  WebDownload::caFile = options.caFile;

  if (std::string bad = checkScreenshotPaths(options.screenshots); !bad.empty()) return fail(bad);
  // A profile that could not be written is a failed output: said before the run, not after it.
  for (const std::string& file : {options.profile, options.profileLua}) {
    if (file.empty()) continue;
    fs::path dir = fs::path(file).parent_path();
    if (fs::is_directory(file, ec) || (!dir.empty() && !fs::is_directory(dir, ec))) {
      std::fprintf(stderr, "luahost: cannot write profile %s: no such directory (exit status 4)\n", file.c_str());
      return 4;
    }
  }

  engine::Engine e({.dataPath = package,
                    .persistentDataPath = data,
                    .fixedStep = options.fixedStep,
                    .screenWidth = options.width,
                    .screenHeight = options.height,
                    .maxPicturePixels = options.maxPicturePixels});
  e.setTargetFrameRate(options.fps);
  if (options.fixedClock) e.time().setFixedClock(fixedClockStep(options.fps));
  render::RenderSettings view{options.width, options.height, options.window, options.screenshots};
  view.title = windowTitle(options);
  view.fullscreen = options.fullscreen;
  ScreenLoader screen(e, view);
  if ((options.window || !options.screenshots.empty()) && !screen.load()) return fail(screen.error());
  e.assets().setBundleFactory([](const engine::Bytes& bytes) { return std::make_shared<ReaderBundle>(bytes); });
  setUpDecoders(options.astcDecoder);
  script::ScriptHost::setArguments(options.scriptArgs);
  // Listens before the first scene, so that a held start (--debug-wait) can wait for the client.
  std::unique_ptr<debug::DebugSession> debugger;
  if (options.debugPort >= 0) {
    try {
      debugger = std::make_unique<debug::DebugSession>(
          debug::DebugSettings{.host = options.debugHost,
                               .port = options.debugPort,
                               .wait = options.debugWait,
                               .gameDir = options.dir.empty() ? "" : package,
                               .dataDir = data},
          [&] {
            // A stopped script keeps the window answering and drawn; a closed window or a stop
            // ends the hold.
            screen.pollEvents(e);
            screen.redrawHeld(e);
            printer.flush();
            return !e.quitRequested() && !(options.stop && *options.stop);
          });
    } catch (const std::exception& ex) {
      return fail(ex.what());
    }
  }
  buildFirstScene(e, options);
  for (const auto& step : options.pointer) e.pointer().schedule(step);
  for (const auto& step : options.keys) e.keyboard().schedule(step);
  deliverExternalCalls(e, options.external);

  if (!options.profile.empty()) engine::trace::start();
  LuaSampler sampler;

  auto reloadWaiting = [&] {
    if (!options.reloads) return;
    if (std::vector<std::string> changed = options.reloads->take(); !changed.empty()) {
      reloadModules(e, changed);
      printer.flush();
    }
  };

  using clock = std::chrono::steady_clock;
  const auto frameTime = options.fps > 0 ? std::chrono::duration<double>(1.0 / options.fps) : std::chrono::duration<double>(0);
  auto next = clock::now();
  RunStatus status;
  // The scripts' samples while the runtime is up, the trace once the run is over.
  auto writeLuaProfile = [&] {
    if (!options.profileLua.empty() && !sampler.stopAndWrite(options.profileLua)) status.outputFailed(sampler.error());
  };
  auto writeProfile = [&] {
    if (options.profile.empty()) return;
    std::string error;
    if (!engine::trace::write(options.profile, &error)) status.outputFailed(error);
    if (uint64_t dropped = engine::trace::dropped())
      std::fprintf(stderr, "luahost: the profile holds the run's beginning: %llu later events left out\n",
                   static_cast<unsigned long long>(dropped));
  };
  // os.exit leaves from inside a script: what the end of the run writes is written there.
  e.setExitHandler([&](int code) {
    writeLuaProfile();
    writeProfile();
    engine::Log::flushRepeats(true);
    printer.flush();
    status.gameStatus(code);
    reportOutputs(status, screen, printer, e.time().frameCount(), options.report);
    if (debugger) debugger->finish(status.status());
    std::fflush(nullptr);
    std::_Exit(status.status());
  });
  for (long frame = 0; !e.quitRequested() && (options.frames < 0 || frame < options.frames); ++frame) {
    screen.pollEvents(e);
    if ((options.stop && *options.stop) || stops.quitAsked()) e.requestQuit();
    if (e.quitRequested()) break;
    if (debugger) debugger->betweenFrames();
    if (!options.profileLua.empty() && !sampler.started() && script::ScriptHost::instance())
      if (!sampler.start(script::ScriptHost::instance()->runtime()->state())) engine::Log::error("[profile] " + sampler.error());
    reloadWaiting();
    e.runFrame();
    engine::Report::flush();
    printer.flush();
    if (const char* why = scriptFailure(options)) {
      std::fprintf(stderr, "luahost: %s (exit status 3)\n", why);
      status.scriptsFailed();
      break;
    }
    if (options.fps > 0) {
      next += std::chrono::duration_cast<clock::duration>(frameTime);
      auto now = clock::now();
      if (next <= now) next = now;  // fell behind: do not try to catch up
      else if (!options.reloads) std::this_thread::sleep_until(next);
      else  // a reload is not kept waiting for the next frame
        while (options.reloads->waitUntil(next)) reloadWaiting();
    }
  }
  writeLuaProfile();
  e.shutdown();
  engine::Log::flushRepeats(true);
  writeProfile();
  for (const auto& call : options.external)
    if (call.frame > e.time().frameCount())
      std::fprintf(stderr, "luahost: external call of frame %lld not made: the game ended after frame %lld\n",
                   static_cast<long long>(call.frame), static_cast<long long>(e.time().frameCount()));
  printer.flush();
  status.stoppedBy(StopSignals::received());
  status.gameStatus(e.exitStatus());
  reportOutputs(status, screen, printer, e.time().frameCount(), options.report);
  if (debugger) debugger->finish(status.status());
  return status.status();
}
