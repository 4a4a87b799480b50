// Shared pieces of the script runtime tests: a directory-backed file loader, a log recorder and a
// fixture with an engine, a runtime and a scratch directory of scripts.
#pragma once
#include <gtest/gtest.h>
#include <lua.hpp>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/engine/Engine.h"
#include "platform/engine/HostError.h"
#include "platform/engine/Log.h"
#include "platform/script/FileLoader.h"
#include "platform/script/Runtime.h"
#include "support/LuaEval.h"
#include "support/TestSupport.h"

namespace script_test {

// Patterns with "?" tried in order against the file system.
class DirLoader : public script::FileLoader {
 public:
  std::vector<std::string> paths;
  int disposed = 0;

  void Dispose() override { ++disposed; }
  engine::Bytes ReadFile(const std::string& fileName, int32_t& size) override {
    size = 0;
    for (const std::string& p : paths) {
      std::string candidate = replace(p, stripLua(fileName));
      if (std::filesystem::is_regular_file(candidate)) {
        std::string text = testing_support::readFile(candidate);
        size = static_cast<int32_t>(text.size());
        // Longer than its content, as the host's shared buffer is.
        auto bytes = engine::bytesFrom(text + "\n error('beyond size')");
        return bytes;
      }
    }
    return nullptr;
  }
  std::string FindFileError(const std::string& fileName) override {
    std::string text;
    for (const std::string& p : paths) text += "\n\tno file '" + p + "'";
    return replace(text, stripLua(fileName));
  }
  bool AddSearchPath(const std::string& path, bool front) override {
    for (auto& p : paths)
      if (p == path) return false;
    if (front) paths.insert(paths.begin(), path);
    else paths.push_back(path);
    return true;
  }

 private:
  static std::string stripLua(std::string n) {
    if (n.size() >= 4 && n.compare(n.size() - 4, 4, ".lua") == 0) n.resize(n.size() - 4);
    return n;
  }
  static std::string replace(std::string s, const std::string& name) {
    for (size_t at = s.find('?'); at != std::string::npos; at = s.find('?', at + name.size()))
      s.replace(at, 1, name);
    return s;
  }
};

// Records every engine log line while alive.
class LogRecorder {
 public:
  struct Line {
    engine::LogLevel level;
    std::string message;
  };
  LogRecorder() {
    token_ = engine::Log::subscribe([this](engine::LogLevel level, std::string_view message, std::string_view) {
      std::lock_guard lock(mutex_);
      lines_.push_back({level, std::string(message)});
    });
  }
  ~LogRecorder() { engine::Log::unsubscribe(token_); }
  std::vector<Line> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Messages at a level, in order.
  std::vector<std::string> at(engine::LogLevel level) const {
    std::vector<std::string> out;
    for (auto& l : lines())
      if (l.level == level) out.push_back(l.message);
    return out;
  }
  bool contains(const std::string& part) const {
    for (auto& l : lines())
      if (l.message.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  int token_ = 0;
};

class ScriptTest : public ::testing::Test {
 protected:
  ScriptTest() : engine_(engine::EngineSettings{.dataPath = "/pkg.apk", .persistentDataPath = dir_.str()}) {
    loader_.paths = {dir_.str() + "/?.lua"};
  }
  void start(script::RuntimeOptions options = {}) { runtime_ = std::make_unique<script::Runtime>(loader_, options); }
  lua_State* L() { return runtime_->state(); }
  void script(const std::string& name, const std::string& source) {
    testing_support::writeFile(dir_ / (name + ".lua"), source);
  }
  void run(const std::string& source) { runtime_->runString(source); }
  // Runs source and returns the error message it raised, without its traceback ("" when none).
  std::string error(const std::string& source) { return testing_support::errorIn(*runtime_, source); }
  // The value of a global, as text through tostring.
  std::string global(const std::string& expr) { return testing_support::evalIn(*runtime_, expr); }

  // The loader outlives the engine: a client component still on the scene closes its runtime, which
  // disposes the loader.
  testing_support::TempDir dir_;
  DirLoader loader_;
  LogRecorder log_;
  engine::Engine engine_;
  std::unique_ptr<script::Runtime> runtime_;
};

}  // namespace script_test
