// The URL loader: reads file://, jar:file://PACKAGE!/entry (an entry of a package: a zip file or a
// game folder laid out like one) and http(s):// URLs. A load completes a frame or more after it
// starts; until then isDone() is false.
// Main thread only (network loads run on a thread of their own and are collected per frame).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Bytes.h"
#include "platform/engine/Task.h"

namespace engine {

// The package path and entry name of a "jar:file://PACKAGE!/entry" URL; none for other URLs and for a
// jar URL without an entry.
struct JarEntry {
  std::string package;
  std::string entry;
};
std::optional<JarEntry> parseJarUrl(std::string_view url);

class UrlLoad {
 public:
  explicit UrlLoad(std::string url) : url_(std::move(url)) {}
  const std::string& url() const { return url_; }
  bool isDone() const { return done_; }
  // All bytes loaded; an empty buffer (never null) when the load failed.
  const Bytes& bytes() const { return bytes_; }
  // The bytes as text: UTF-8, a leading byte-order mark dropped.
  std::string text() const;
  // Empty on success, else what went wrong.
  const std::string& error() const { return error_; }
  // Drops the loaded bytes.
  void release();

  // co_await *load inside a task waits until the load is done.
  WaitUntil operator co_await() const;

 private:
  friend class UrlLoader;
  std::string url_;
  bool done_ = false;
  Bytes bytes_ = makeBytes(0);
  std::string error_;
};

class UrlLoader {
 public:
  UrlLoader();
  ~UrlLoader();
  // Starts a load; it completes on a later frame's poll().
  std::shared_ptr<UrlLoad> load(std::string url);
  // Called once per frame by the engine: completes the loads started before this frame.
  void poll(int64_t frame);

 private:
  struct Pending;
  struct Archive;
  void complete(UrlLoad& load);
  Archive& openArchive(const std::string& packagePath);

  std::vector<std::unique_ptr<Pending>> pending_;
  // Opened packages by path, reopened when the file on disk changes.
  std::map<std::string, std::unique_ptr<Archive>> archives_;
  int64_t frame_ = 0;  // the frame of the last poll; loads started now complete on a later one
};

}  // namespace engine
