#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "boot/Main.h"
#include "boot/QXINIT.h"
#include "bundle/AstcDecoders.h"
#include "bundle/ReaderBundle.h"
#include "net/SocketManager.h"
#include "net/WebDownload.h"
#include "platform/android/Activity.h"
#include "platform/engine/Assets.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Image.h"
#include "platform/engine/Pointer.h"
#include "platform/engine/RawImage.h"
#include "platform/engine/Text.h"
#include "platform/engine/UiEventSystem.h"
#include "platform/engine/UiHitTester.h"
#include "player/LoadingEcho.h"
#include "player/LogPrinter.h"
#include "player/Player.h"

namespace fs = std::filesystem;

namespace {

// The first scene: the loading screen's widgets, the event system and the boot object.
void buildFirstScene(engine::Engine& e, bool hasZip) {
  auto& canvas = e.createObject("Canvas");
  canvas.addComponent<engine::UiHitTester>();
  auto& loading = canvas.addChild("Loading");
  auto& bg = loading.addChild("Bg");
  bg.addChild("Text").addComponent<engine::Text>();
  bg.addChild("Bar").addComponent<engine::Image>();
  loading.addChild("Effect").addChild("RawImage").addComponent<engine::RawImage>();
  e.createObject("EventSystem").addComponent<engine::UiEventSystem>();
  auto& boot = e.createObject("Main");
  auto& main = boot.addComponent<Main>();
  main.hasZip = hasZip;
}

// The decode runner's defaults, once before any script can start a job; astcenc swaps in real
// block decoders for the do-nothing pair.
void setUpDecoders(const std::string& astcDecoder) {
  QXINIT::init();
  if (astcDecoder == "astcenc") QXINIT::initWith(&AstcDecoders::dec, &AstcDecoders::dech);
}

int fail(const std::string& message) {
  std::fprintf(stderr, "luahost: %s\n", message.c_str());
  return 1;
}

}  // namespace

int runGame(const RunOptions& options) {
  std::error_code ec;
  if (!fs::is_regular_file(options.package, ec)) return fail("package not found: " + options.package);
  fs::create_directories(options.data, ec);
  if (!fs::is_directory(options.data) || access(options.data.c_str(), R_OK | W_OK | X_OK) != 0)
    return fail("data directory is not usable: " + options.data);

  LogPrinter printer(options.log);
  if (!printer.ok()) return fail("cannot write log file: " + options.log);
  LoadingEcho echo;

  std::string package = fs::absolute(options.package).lexically_normal().string();
  std::string data = fs::absolute(options.data).lexically_normal().string();
  while (data.size() > 1 && data.back() == '/') data.pop_back();
  android::Activity::setPackageResourcePath(package);
  SocketManager::setProbeHost(options.probeHost);
  WebDownload::caFile = options.caFile;

  engine::Engine e({.dataPath = package, .persistentDataPath = data, .fixedStep = options.fixedStep});
  e.assets().setBundleFactory([](const engine::Bytes& bytes) { return std::make_shared<ReaderBundle>(bytes); });
  setUpDecoders(options.astcDecoder);
  buildFirstScene(e, options.hasZip);
  for (const auto& step : options.pointer) e.pointer().schedule(step);

  using clock = std::chrono::steady_clock;
  const auto frameTime = options.fps > 0 ? std::chrono::duration<double>(1.0 / options.fps) : std::chrono::duration<double>(0);
  auto next = clock::now();
  for (long frame = 0; !e.quitRequested() && (options.frames < 0 || frame < options.frames); ++frame) {
    e.runFrame();
    if (options.fps > 0) {
      next += std::chrono::duration_cast<clock::duration>(frameTime);
      auto now = clock::now();
      if (next > now) std::this_thread::sleep_until(next);
      else next = now;  // fell behind: do not try to catch up
    }
  }
  e.shutdown();
  return 0;
}
