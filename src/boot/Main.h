// The boot component: shows the loading screen, decides where the scripts come from, unpacks the
// script archive when the packaged version marker changed, registers the search patterns and hooks,
// and starts the script runtime, which runs the scripts' "Main". Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/engine/Bytes.h"
#include "platform/engine/Component.h"
#include "platform/script/CallbackTypes.h"

namespace engine {
class Text;
class Image;
}  // namespace engine

class Main : public engine::Component {
 public:
  std::string APK_PATH;
  std::string APK_PATH_SHORT;
  std::string DATA_PATH;
  engine::Text* text = nullptr;
  engine::Image* bar = nullptr;
  bool hasZip = false;

  void start() override;
  // Pumps the server connection; stops it on destruction and at quit (the second stop finds nothing).
  void fixedUpdate() override;
  void onDestroy() override;
  void onApplicationQuit() override;

  void setup(bool unzipFile);
  void onInit();
  engine::Task onReadVersionNum(script::ActionString callback);
  engine::Task onReadBgImage(std::function<void(const engine::Bytes&)> callback);
  // The loader's hooks in package mode: persistent data directory first, the package second.
  bool onExistsLuaFile(const std::string& path);
  engine::Bytes onReadLuaFile(const std::string& fileName, int32_t& size);
  void onExternalInterface(const std::string& jsonStr);
  // The unpacking task's callbacks: the bar, the percent text, and the next step.
  void onUnzipProgress(const std::string& name, int current, int total);
  void onUnzipDone(bool success, const std::string& error);
  // The last boot's script archive could not be unpacked: its scripts never start.
  static bool unpackFailed();

 private:
  void showBackground(const engine::Bytes& bytes);
  void checkVersion(const std::string& packaged, bool unzipFile);
  void setText(const std::string& value);

  int last = 0;  // the last whole percent shown while unpacking
};
