#include "boot/Main.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "archive/LZMA.h"
#include "boot/App.h"
#include "boot/FileUtils.h"
#include "boot/LuaConst.h"
#include "boot/LuaFileUtils.h"
#include "boot/ScriptSurface.h"
#include "net/SocketManager.h"
#include "package/AndroidZip.h"
#include "platform/engine/Assets.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Image.h"
#include "platform/engine/Log.h"
#include "platform/engine/RawImage.h"
#include "platform/engine/Text.h"
#include "platform/engine/Texture.h"
#include "platform/engine/UrlLoader.h"
#include "platform/engine/WholeFile.h"
#include "platform/script/ScriptHost.h"

namespace fs = std::filesystem;
using engine::Log;

namespace {

bool lastUnpackFailed = false;

// Builds the progress line around a whole percent: 46 gives a text containing "46%".
std::string formatPercent(int percent) {
  return "资源包解压：" + std::to_string(percent) + "%,不消耗流量...";
}

// Writes the packaged marker over the stored one. A stored file of the same length has its bytes
// rewritten in place: truncating the file that the last start wrote makes the file system flush it
// to disk and wait, milliseconds of every start. Any other case, and any failure, takes
// FileUtils::create, which truncates and reports.
void copyMarker(const std::string& path, const engine::Bytes& packaged) {
  // Without O_CREAT a missing file fails to open here, so a first start goes on to
  // FileUtils::create.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st;
    const size_t length = packaged->size();
    // The lengths must be equal because pwrite never shortens a file: 5 new bytes over 6 old ones
    // would leave the sixth behind. A short write counts as failure too, so the full rewrite below
    // still runs.
    bool done = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<size_t>(st.st_size) == length &&
                ::pwrite(fd, packaged->data(), length, 0) == static_cast<ssize_t>(length);
    // close stands first in the condition so that the descriptor is closed even when an earlier
    // step failed; an error from close itself also leads to the full rewrite.
    done = ::close(fd) == 0 && done;
    if (done) return;
  }
  FileUtils::create(path, packaged);
}

}  // namespace

bool Main::unpackFailed() { return lastUnpackFailed; }

void Main::start() {
  Log::info("--------->Start");
  lastUnpackFailed = false;
  engine().setSleepTimeout(engine::Engine::SLEEP_TIMEOUT_NEVER);
  if (auto* o = engine().find("Canvas/Loading/Bg/Text")) text = o->getComponent<engine::Text>();
  if (auto* o = engine().find("Canvas/Loading/Bg/Bar")) bar = o->getComponent<engine::Image>();
  APK_PATH = "jar:file://" + engine().dataPath() + "!/assets/";
  APK_PATH_SHORT = APK_PATH;
  DATA_PATH = engine().persistentDataPath();
  startTask(onReadBgImage([this](const engine::Bytes& bytes) { showBackground(bytes); }));
  setup(false);
}

engine::Task Main::onReadBgImage(std::function<void(const engine::Bytes&)> callback) {
  engine::Bytes bytes;
  std::string local = DATA_PATH + "/bg.png";
  if (fs::is_regular_file(local)) {
    engine::WholeFile file(local);
    engine::ByteBuffer content;
    if (file.readAll(content, UINT64_MAX)) bytes = engine::bytesFrom(std::move(content));
  } else {
    auto load = engine().urlLoader().load(APK_PATH + "bg.png");
    co_await *load;
    if (load->error().empty()) bytes = load->bytes();
    load->release();
  }
  callback(bytes);
}

void Main::showBackground(const engine::Bytes& bytes) {
  if (bytes) {
    // Starts tiny and drops its readable copy after upload: only the GPU copy stays.
    auto texture = std::make_shared<engine::Texture>(2, 2, engine::TextureFormat::RGB565, false);
    texture->loadImage(*bytes, engine().maxPicturePixels());
    texture->apply(false, true);
    engine().assets().track(texture);
    if (auto* o = engine().find("Canvas/Loading/Effect/RawImage"))
      if (auto* raw = o->getComponent<engine::RawImage>()) {
        raw->setColor({1, 1, 1, 1});
        raw->setTexture(texture);
        raw->setNativeSize();
      }
  } else {
    Log::info("找不到 bg.png ");
  }
  engine().assets().unloadUnused();
  engine().collectGarbage();
  engine().collectGarbage();
}

void Main::setText(const std::string& value) {
  if (text) text->setText(value);
}

// unzipFile matters only on the hasZip path, where checkVersion uses it to choose between the two
// unpack calls.
void Main::setup(bool unzipFile) {
  setText("游戏初始化");
  Log::info("--------->setup");
  // The package reader gets the opposite of hasZip: it is asked for exactly when scripts are read
  // from the package rather than from an unpacked archive.
  AndroidZip::init(!hasZip);
  if (!hasZip) {
    onInit();
    return;
  }
  startTask(onReadVersionNum([this, unzipFile](const std::string& packaged) { checkVersion(packaged, unzipFile); }));
}

engine::Task Main::onReadVersionNum(script::ActionString callback) {
  auto load = engine().urlLoader().load(APK_PATH + App::VERSION_NUM_FILE);
  co_await *load;
  // The text is taken before the request is released, and the callback then works on this local
  // string.
  std::string packaged = load->text();
  load->release();
  callback(packaged);
}

// Compares the markers as whole strings, with no ordering: "12" against "13" unpacks, and so does
// "13" against "12". A missing stored marker also counts as different.
void Main::checkVersion(const std::string& packaged, bool unzipFile) {
  const std::string persistent = engine().persistentDataPath();
  auto stored = FileUtils::read(persistent + "/" + App::VERSION_NUM_FILE);
  if (stored && *stored == packaged) {
    onInit();
    return;
  }
  setText("解压资源包中,不耗流量...");
  try {
    std::string server = persistent + "/src/Lua/server";
    // Cleared before unpacking so that old files there do not mix with the new ones. A failure is
    // only logged, and the unpack goes ahead.
    if (FileUtils::exists(server)) FileUtils::DeleteDirectory(server);
  } catch (const std::exception& e) {
    Log::info(e.what());
  }
  // The archive's marker lands last (see LZMA::unzip): a run killed mid-unpack finds the old one, or
  // none, and unpacks again instead of running a half-unpacked tree.
  last = 0;
  auto done = [this](bool success, const std::string& error) { onUnzipDone(success, error); };
  auto progress = [this](const std::string& name, int current, int total) { onUnzipProgress(name, current, total); };
  if (unzipFile)
    startTask(LZMA::unzipFile(APK_PATH_SHORT + "lua.zip", persistent, "", done, progress, App::VERSION_NUM_FILE));
  else
    startTask(LZMA::unzip(APK_PATH + "lua.zip", persistent, "", done, progress, App::VERSION_NUM_FILE));
}

// Moves the bar on each call but rewrites the text only when the whole percent changes. Without a
// bar neither is updated, because the percent is read back from the bar.
void Main::onUnzipProgress(const std::string&, int current, int total) {
  if (!bar) return;
  bar->setFillAmount(static_cast<float>(current) / static_cast<float>(total));
  // Rounds down: 37 of 80 fills 0.4625 and shows 46. As last starts at 0, the first text appears
  // at 1 percent.
  int percent = static_cast<int>(std::floor(bar->fillAmount() * 100.0f));
  if (percent == last) return;
  last = percent;
  setText(formatPercent(percent));
}

void Main::onUnzipDone(bool success, const std::string& error) {
  if (text) {
    // Local (0, 64) from the middle of the loading screen, as on a device, whose canvas is centred
    // with y up. Here widgets are placed from the screen's top-left corner, where (0, 64) would
    // centre the text on the screen's left edge, half of it off screen. It may take the height up
    // to the screen's top, for the lines of a long error.
    const engine::Vector2 origin = text->parentOrigin();
    const float w = static_cast<float>(engine().screenWidth()), h = static_cast<float>(engine().screenHeight());
    text->setLocalPosition({w / 2 - origin.x, h / 2 - 64 - origin.y, 0});
    text->setSize({text->size().x, h - 128});
    text->setAlignment(engine::Alignment::MiddleCenter);
  }
  if (success) {
    // Progress comes at the entries that open a frame: the last batch would never show its end.
    onUnzipProgress("", 1, 1);
    onInit();
  } else {
    lastUnpackFailed = true;
    setText("请检查存储空间，解压资源错误：" + error);
  }
}

void Main::onInit() {
  Log::info("--------->onInit");
  setText("初始化游戏");
  // Each pattern begins with a slash because DATA_PATH has none: "/data/x" yields
  // "/data/x/src/Lua/?.lua".
  for (const char* pattern : {"/?", "/src/Lua/?.lua", "/src/Weft/Lua/?.lua"}) FileUtils::AddSearchPath(DATA_PATH + pattern);
  if (!hasZip) {
    // Relative patterns give names such as "src/Lua/a.lua", which fit both places the hooks look:
    // joined to the persistent directory, or as an entry name in the package.
    for (const char* pattern : {"?", "src/Lua/?.lua", "src/Weft/Lua/?.lua"}) FileUtils::AddSearchPath(pattern);
    Log::info("--------->onInit2");
    const std::string storedPath = engine().persistentDataPath() + "/" + App::VERSION_NUM_FILE;
    // Read before copyMarker overwrites the file, so the log line below shows the marker of the
    // previous start beside the packaged one.
    auto stored = FileUtils::read(storedPath);
    Log::info("--------->onInit3");
    engine::Bytes packaged = AndroidZip::loadZipFile(App::VERSION_NUM_FILE, true);
    Log::info("--------->onInit4");
    Log::info("****** localVersion:" + stored.value_or("") + " apkVersionNum:" + FileUtils::bytesToString(packaged) +
              " *******");
    // A package without a marker has nothing to copy: the stored marker is left as it is.
    if (packaged) copyMarker(storedPath, packaged);
    Log::info("--------->onInit5");
    auto& loader = *LuaFileUtils::Instance();
    loader.ExistsFileProxy = [this](const std::string& path) { return onExistsLuaFile(path); };
    Log::info("--------->onInit6");
    // An absent name becomes an empty one, which onReadLuaFile answers with a null buffer and size
    // 0.
    loader.ReadFileProxy = [this](const std::optional<std::string>& fileName, int32_t& size) {
      return onReadLuaFile(fileName.value_or(""), size);
    };
  }
  Log::info("--------->onInit8");
  // The provider, registrar and open settings are class-wide and must be in place before the
  // ScriptHost component is added, since it depends on them to start the scripts.
  script::ScriptHost::setLoaderProvider([] { return std::shared_ptr<script::FileLoader>(LuaFileUtils::Instance()); });
  script::ScriptHost::setRegistrar(&registerScriptSurface);
  script::ScriptHost::setOpenLuaSocket(LuaConst::openLuaSocket);
  script::ScriptHost::setOpenLuaDebugger(LuaConst::openLuaDebugger);
  sceneObject().addComponent<script::ScriptHost>();
  Log::info("--------->onInit9");
  SocketManager::init();
}

bool Main::onExistsLuaFile(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  // Only a regular file counts, so a directory of the same name falls through to the package
  // lookup.
  if (::stat((engine().persistentDataPath() + "/" + path).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return true;
  Log::info("--------->onInit7");
  return AndroidZip::hasZipFile(path);
}

// Returns null when neither place has the file. size is the byte count of whichever source
// supplied the buffer.
engine::Bytes Main::onReadLuaFile(const std::string& fileName, int32_t& size) {
  size = 0;
  if (fileName.empty()) return nullptr;
  // Opening is the existence test: a missing file costs one failed open, a present one no extra stat.
  if (engine::Bytes local = LuaFileUtils::readFromDisk(engine().persistentDataPath() + "/" + fileName, size))
    return local;
  // A length of -1 means that the package has no such entry; testing it first keeps -1 from
  // reaching the caller as a size.
  int32_t length = AndroidZip::getFileLength(fileName);
  if (length == -1) return nullptr;
  size = length;
  return AndroidZip::loadZipFile(fileName, false);
}

void Main::fixedUpdate() { SocketManager::update(); }

void Main::onDestroy() { SocketManager::destroy(); }

void Main::onApplicationQuit() { SocketManager::destroy(); }

// Passes the JSON text unparsed to the global script function of the same name. The message is
// dropped when no runtime is up or the scripts define no such function.
void Main::onExternalInterface(const std::string& jsonStr) {
  auto* runtime = script::Runtime::main();
  if (!runtime) return;
  if (auto fn = runtime->getFunction("onExternalInterface")) runtime->call(fn, jsonStr);
}
