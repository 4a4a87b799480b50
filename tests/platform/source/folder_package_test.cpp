// A game folder laid out like a package, read through the three readers a game uses (the native
// package reader, the asset manager, the URL loader's package URLs): they answer as they do for the
// same files packed into a zip, see edits at once, and never reach outside the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/android/Activity.h"
#include "platform/engine/Engine.h"
#include "platform/engine/UrlLoader.h"
#include "platform/reader/PackageReader.h"
#include "support/TestSupport.h"

using namespace testing_support;

namespace {

// What the three readers say of one entry name ("assets/..."), as one comparable text.
class Readers {
 public:
  explicit Readers(const std::string& package) : package_(package) {
    reader::SetupAssetManager(package.c_str());
    android::Activity::setPackageResourcePath(package);
  }

  std::string answers(const std::string& name) {
    std::string out = "reader:" + readerAnswer(name);
    out += " assets:" + assetAnswer(name);
    out += " url:" + urlAnswer(name);
    return out;
  }

  std::string readerAnswer(const std::string& name) {
    int32_t length = reader::getAssetLength(name.c_str());
    if (!reader::existsAsset(name.c_str())) return length == -1 ? "absent" : "inconsistent";
    std::string bytes(size_t(length), '\0');
    if (reader::loadAsset(name.c_str(), reinterpret_cast<uint8_t*>(bytes.data()), length) != length) return "failed";
    return bytes;
  }

  std::string assetAnswer(const std::string& name) {
    if (name.rfind("assets/", 0) != 0) return "absent";
    try {
      auto in = activity_.getAssets()->open(name.substr(7));
      std::string bytes(size_t(in->available()), '\0');
      if (!bytes.empty()) in->read(reinterpret_cast<uint8_t*>(bytes.data()), int32_t(bytes.size()));
      return bytes;
    } catch (const std::exception& e) {
      return std::string(e.what()).find("file not found") != std::string::npos ? "absent" : e.what();
    }
  }

  std::string urlAnswer(const std::string& name) {
    auto load = engine_.urlLoader().load("jar:file://" + package_ + "!/" + name);
    for (int i = 0; i < 3 && !load->isDone(); ++i) engine_.runFrame();
    if (load->error().find("Couldn't find entry") == 0) return "absent";
    return load->error().empty() ? load->text() : load->error();
  }

 private:
  std::string package_;
  android::Activity activity_;
  engine::Engine engine_{{}};
};

}  // namespace

TEST(FolderPackage, AnswersAsTheSameFilesPackedIntoAZip) {
  TempDir dir;
  const std::string game = (dir / "game").string();
  writeFile(dir / "game/assets/cfg", "7");
  writeFile(dir / "game/assets/src/Lua/Main.lua", "function Main() end\n");
  writeFile(dir / "game/assets/empty", "");
  writeFile(dir / "secret", "outside");
  ASSERT_EQ(run("cd " + shellQuote(game) + " && zip -q -X -r ../game.apk ."), 0);
  const std::string zip = (dir / "game.apk").string();
  // A pipe is no file of the game's, and must not hold a reader up.
  ASSERT_EQ(mkfifo((dir / "game/assets/pipe").c_str(), 0644), 0);

  const std::vector<std::string> names = {
      "assets/cfg", "assets/src/Lua/Main.lua", "assets/empty", "assets/missing", "assets/src", "assets/pipe",
      "assets/src/", "assets//cfg", "assets/./cfg", "assets/../secret", "assets/../../secret", "../secret",
      "/" + (dir / "secret").string(),
  };
  std::vector<std::string> fromZip;
  {
    Readers readers(zip);
    for (const auto& name : names) fromZip.push_back(readers.answers(name));
  }
  Readers readers(game);
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(readers.answers(names[i]), fromZip[i]) << names[i];
  EXPECT_EQ(readers.answers("assets/cfg"), "reader:7 assets:7 url:7");
  EXPECT_EQ(readers.answers("assets/../../secret"), "reader:absent assets:absent url:absent");
  // Every file of a folder can be opened as a descriptor, as a stored entry can.
  EXPECT_EQ(android::Activity().getAssets()->openFd("src/Lua/Main.lua")->getLength(), 20);
}

TEST(FolderPackage, EditsShowWithoutASecondSetUp) {
  TempDir dir;
  writeFile(dir / "game/assets/cfg", "1");
  Readers readers((dir / "game").string());
  EXPECT_EQ(readers.answers("assets/cfg"), "reader:1 assets:1 url:1");
  writeFile(dir / "game/assets/cfg", "two");
  writeFile(dir / "game/assets/new.lua", "return 3");
  EXPECT_EQ(readers.answers("assets/cfg"), "reader:two assets:two url:two");
  EXPECT_EQ(readers.answers("assets/new.lua"), "reader:return 3 assets:return 3 url:return 3");
  std::filesystem::remove(dir / "game/assets/cfg");
  EXPECT_EQ(readers.answers("assets/cfg"), "reader:absent assets:absent url:absent");

  // A file looked up a moment ago, or a folder found missing, is looked at again after the moment.
  EXPECT_EQ(reader::getAssetLength("assets/new.lua"), 8);
  EXPECT_EQ(reader::existsAsset("assets/later/x.lua"), 0);
  writeFile(dir / "game/assets/swap", "return 'new'");
  std::filesystem::rename(dir / "game/assets/swap", dir / "game/assets/new.lua");
  writeFile(dir / "game/assets/later/x.lua", "x");
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  EXPECT_EQ(reader::getAssetLength("assets/new.lua"), 12);
  EXPECT_EQ(readers.answers("assets/later/x.lua"), "reader:x assets:x url:x");
}
