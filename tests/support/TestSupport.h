// Helpers shared by the test suites: temporary directories, files, running commands and frames.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace engine {
class Engine;
}

namespace testing_support {

// A fresh directory below the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(std::string_view rel) const { return path_ / rel; }

 private:
  std::filesystem::path path_;
};

// Writes content to path, creating missing parent directories.
void writeFile(const std::filesystem::path& path, std::string_view content);
std::string readFile(const std::filesystem::path& path);

// Runs a shell command; returns its exit status. Output goes to the test log.
int run(const std::string& command);
// Runs a shell command and returns its standard output; status receives the exit status.
std::string capture(const std::string& command, int* status = nullptr);
// Quotes a string for the shell.
std::string shellQuote(std::string_view text);

// Runs frames of the engine until done() holds or maxFrames pass; true when done() held.
bool runFramesUntil(engine::Engine& engine, const std::function<bool()>& done, int maxFrames = 2000,
                    int sleepMicros = 1000);

// The message of the exception f throws, "" when it throws none.
std::string errorOf(const std::function<void()>& f);

// File descriptors this process has open, to show that none are left behind.
int openFds();

// Paths of the build, for tests that run the player or tools.
std::string sourceDir();
std::string binaryDir();

}  // namespace testing_support
