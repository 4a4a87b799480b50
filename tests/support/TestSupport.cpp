/*
 * Gives tests scratch directories, whole-file reads and writes, shell commands, frame stepping and
 * a descriptor count. Failures to create, read or write raise runtime_error, while a command's
 * failure comes back as its status. Text placed in a command line should pass through shellQuote
 * first.
 */
#include "support/TestSupport.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/engine/Engine.h"

namespace fs = std::filesystem;

namespace testing_support {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "luahost-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the real path.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overloads keep filesystem errors from throwing out of the destructor.
  std::error_code ec;
  // Read-only files and directories made by tests must not leave the tree behind.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator(); ++it)
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void writeFile(const fs::path& path, std::string_view content) {
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

int run(const std::string& command) {
  int status = std::system(command.c_str());
  // Decodes the wait status: a command ending with exit 3 gives 3, one whose shell was killed by a
  // signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string capture(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("popen failed: " + command);
  std::array<char, 4096> chunk;
  size_t n;
  while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) out.append(chunk.data(), n);
  int rc = pclose(pipe);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

std::string shellQuote(std::string_view text) {
  std::string q = "'";
  for (char c : text) {
    // A single quote cannot be escaped inside single quotes, so it closes them, adds \' and
    // reopens: it's becomes 'it'\''s'.
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

bool runFramesUntil(engine::Engine& engine, const std::function<bool()>& done, int maxFrames, int sleepMicros) {
  for (int i = 0; i < maxFrames; ++i) {
    if (done()) return true;
    engine.runFrame();
    if (sleepMicros > 0) std::this_thread::sleep_for(std::chrono::microseconds(sleepMicros));
  }
  // Checks once more so that a condition met by the last frame counts; with maxFrames 0 this is
  // the sole check.
  return done();
}

int openFds() {
  int n = 0;
  // The iterator's own descriptor on the directory is counted too, so compare two counts instead
  // of reading one as absolute.
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) (void)e, ++n;
  return n;
}

std::string sourceDir() { return LUAHOST_SOURCE_DIR; }
std::string binaryDir() { return LUAHOST_BINARY_DIR; }

std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace testing_support
