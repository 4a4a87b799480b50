#include "player/GameFixture.h"

#include <zip.h>

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testing_support {

std::string zipBytes(const std::vector<std::pair<std::string, std::string>>& entries) {
  TempDir tmp;
  std::string path = (tmp.path() / "a.zip").string();
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) throw std::runtime_error("zip_open failed");
  for (auto& [name, content] : entries) {
    zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
    if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) throw std::runtime_error("zip_file_add failed");
  }
  if (zip_close(z) < 0) throw std::runtime_error("zip_close failed");
  return readFile(path);
}

std::string GameFixture::pack(const std::string& name) {
  fs::path assetDir = dir.path() / (name + ".assets");
  fs::path luaDir = dir.path() / (name + ".lua");
  fs::create_directories(assetDir);
  for (auto& [path, content] : assets) writeFile(assetDir / path, content);
  std::string args = "pack --assets " + shellQuote(assetDir.string());
  if (!lua.empty()) {
    for (auto& [path, content] : lua) writeFile(luaDir / path, content);
    args += " --lua " + shellQuote(luaDir.string());
  }
  std::string out = (dir.path() / name).string();
  RunResult r = player(args + " -o " + shellQuote(out));
  if (r.status != 0) throw std::runtime_error("pack failed: " + r.err);
  return out;
}

RunResult GameFixture::run(const std::string& package, const std::string& extraArgs) {
  return player("run --package " + shellQuote(package) + " --data " + shellQuote(dataDir()) + " --fps 0 " + extraArgs);
}

RunResult GameFixture::player(const std::string& args) {
  TempDir errDir;
  std::string errFile = (errDir.path() / "err").string();
  RunResult r;
  r.out = capture(shellQuote(binaryDir() + "/luahost") + " " + args + " 2>" + shellQuote(errFile) + " </dev/null",
                  &r.status);
  r.err = readFile(errFile);
  return r;
}

}  // namespace testing_support
