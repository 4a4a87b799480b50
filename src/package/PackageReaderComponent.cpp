/*
 * Runs one packaged-file request at a time for each reader class, off the main thread. unzip()
 * records the request and raises the state, workerLoop() polls for it, and serveRequest() reads
 * the bytes and, for a save, writes them out. update() then sees the finished state and calls back
 * through handOver(). Until update() has done so, further requests are refused.
 */
#include "package/PackageReaderComponent.h"

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "package/AndroidZip.h"
#include "package/AndroidZip_bak.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HostError.h"
#include "platform/engine/Log.h"
#include "platform/engine/Trace.h"

namespace {

constexpr auto WORKER_POLL = std::chrono::milliseconds(30);
constexpr float CACHE_RELEASE_SECONDS = 180;

void writeFile(const std::string& path, const engine::Bytes& data, int32_t size) {
  std::filesystem::path dir = std::filesystem::path(path).parent_path();
  // A bare name such as "a.bin" has no parent and is refused; "/save/a.bin" gives "/save".
  if (dir.empty()) throw engine::HostError("save path has no directory: " + path);
  if (!std::filesystem::exists(dir)) std::filesystem::create_directories(dir);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) throw engine::HostError("cannot create " + path);
  // size is the file's length, while the cached buffer may be larger and end in old bytes. An
  // empty file skips the write and is just created.
  bool written = size <= 0 || std::fwrite(data->data(), 1, size_t(size), file) == size_t(size);
  // Closing flushes buffered bytes, so a full disk may show up only here.
  bool closed = std::fclose(file) == 0;
  if (!written || !closed) throw engine::HostError("cannot write " + path);
}

}  // namespace

template <class Reader>
void PackageReaderComponent<Reader>::unzip(const std::string& assetFilePath, bool isSave,
                                           const std::string& saveFilePath, Completion callback) {
  int32_t current = state.load(std::memory_order_acquire);
  if (current > STATE_NONE) {
    engine::Log::info("[AndroidZip] unzip state error:" + std::to_string(current));
    // A copy: the worker may be reading the running request's path right now.
    std::string running = assetPath;
    // Runs inside this call, with the running request's path; that request's own callback stays
    // untouched.
    if (callback) callback(running, "state error", nullptr);
    return;
  }
  complete = std::move(callback);
  assetPath = assetFilePath;
  savePath = saveFilePath;
  if (!thread) {
    thread = std::make_unique<std::thread>(workerLoop);
    thread->detach();
  }
  state.store(isSave ? STATE_UNZIP : STATE_READ_BUFF, std::memory_order_release);
}

template <class Reader>
void PackageReaderComponent<Reader>::workerLoop() {
  for (;;) {
    std::this_thread::sleep_for(WORKER_POLL);
    int32_t request = state.load(std::memory_order_acquire);
    // Finished states are left alone until update() resets them.
    if (request != STATE_READ_BUFF && request != STATE_UNZIP) continue;
    int32_t result;
    // An exception leaving a thread's function would end the process.
    try {
      result = serveRequest(request);
    } catch (...) {
      result = STATE_ERROR;  // the text is dropped; the callback gets "error"
    }
    state.store(result, std::memory_order_release);
  }
}

template <class Reader>
int32_t PackageReaderComponent<Reader>::serveRequest(int32_t request) {
  static const engine::trace::Name READ = engine::trace::name("package read");
  static const engine::trace::Name UNZIP = engine::trace::name("package unzip");
  engine::trace::Span span(request == STATE_READ_BUFF ? READ : UNZIP);
  int32_t size = 0;
  engine::Bytes data = Reader::loadZipFileAync(assetPath, size);
  ayncResultData = data;
  if (!data) return STATE_ERROR;
  if (request == STATE_READ_BUFF) return STATE_READ_BUFF_OK;
  writeFile(savePath, data, size);
  return STATE_UNZIP_OK;
}

template <class Reader>
void PackageReaderComponent<Reader>::update() {
  switch (state.load(std::memory_order_acquire)) {
    case STATE_NONE:
      releaseCaches();
      break;
    case STATE_READ_BUFF_OK: {
      // Reset before the callback, so that it can call unzip() again without being refused.
      state.store(STATE_NONE, std::memory_order_release);
      // Taken out first, because a request started in the callback lets the worker write
      // ayncResultData again.
      engine::Bytes data = std::move(ayncResultData);
      ayncResultData = nullptr;
      handOver("", data);
      break;
    }
    case STATE_UNZIP_OK:
      state.store(STATE_NONE, std::memory_order_release);
      handOver("", nullptr);
      break;
    case STATE_ERROR:
      state.store(STATE_NONE, std::memory_order_release);
      handOver("error", nullptr);
      break;
    default:
      break;  // the worker is busy
  }
}

template <class Reader>
void PackageReaderComponent<Reader>::releaseCaches() {
  float now = float(engine().time().realtimeSinceStartup());
  // 0 means not started: with a first idle frame at 12 s, the caches go once 192 s has passed.
  if (lastTime == 0) lastTime = now;
  if (now - lastTime > CACHE_RELEASE_SECONDS) {
    buffer.clear();
    ayncBuffer.clear();
    ayncResultData = nullptr;
    lastTime = now;
  }
}

template <class Reader>
void PackageReaderComponent<Reader>::handOver(const char* error, const engine::Bytes& bytes) {
  // Copies: the callback may start the next request, which replaces both while it runs.
  Completion callback = complete;
  std::string path = assetPath;
  if (callback) callback(path, error, bytes);
}

// The member definitions live in this source file, so a new reader needs its own line here to
// link.
template class PackageReaderComponent<AndroidZip>;
template class PackageReaderComponent<AndroidZip_bak>;
