// `luahost test` inside the host: takes the place of the game's start once the runtime is up (the
// boot, the scene and every bound class are there as in a run), runs busted over the specs in a
// coroutine resumed once a frame by a component of its own, and quits when the specs are done.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace script {
class Runtime;
}

struct TestSettings {
  std::string output;  // busted's output handler
  std::string junit;   // also a JUnit XML report to this file; empty: none
  std::vector<std::string> specs;  // files and folders; folders are searched for *_spec.lua
  double limit = 30;   // seconds a test may wait for the host (Test.frames, Test.waitUntil)
};

class TestRunner {
 public:
  explicit TestRunner(TestSettings settings) : settings_(std::move(settings)) {}
  // As the script host's start: false when busted could not be set up (the reason is logged).
  bool start(script::Runtime& runtime);
  // The count of failed and broken tests once the specs are done; none while they run or when the
  // runner itself failed.
  std::optional<int> failures() const { return failures_; }
  void finish(std::optional<int> failures) { failures_ = failures; }

 private:
  TestSettings settings_;
  std::optional<int> failures_;
};

