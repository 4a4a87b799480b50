#include "net/WebDownload.h"

#include <chrono>
#include <exception>
#include <thread>

#include "net/WebDownloadJob.h"
#include "platform/engine/HostError.h"
#include "platform/engine/Log.h"

namespace {
// A script callback that raises must not take the frame down; the download is over either way.
template <class F, class... A>
void deliver(const F& callback, const A&... args) {
  if (!callback) return;
  F copy = callback;  // the callback may start the next download, which replaces the field
  try {
    copy(args...);
  } catch (const std::exception& e) {
    engine::Log::write(engine::LogLevel::Exception, e.what());
  }
}
}  // namespace

bool WebDownload::Download(const std::string& webPath, const std::string& savePath, Completion complete,
                           Progress progress, bool resumeBroken) {
  if (state.load(std::memory_order_acquire) > STATE_IDLE) {
    engine::Log::error("[WebDownload loading ERROR:] WebDownload loading");
    return false;
  }
  WebDownloadJob::globalInit();
  callback = std::move(complete);
  progressCallback = std::move(progress);
  _savePath = savePath;
  _webPath = webPath;
  _resumeBroken = resumeBroken;
  state.store(STATE_LOADING, std::memory_order_release);
  if (thread.load(std::memory_order_acquire) == 0) {
    uint32_t self = nextWorker_.fetch_add(1, std::memory_order_relaxed) + 1;
    thread.store(self, std::memory_order_release);
    try {
      std::thread(&WebDownload::workerLoop, self).detach();
    } catch (const std::exception& e) {
      thread.store(0, std::memory_order_release);
      state.store(STATE_IDLE, std::memory_order_release);
      throw engine::HostError(std::string("WebDownload: cannot start the download worker: ") + e.what());
    }
  }
  return true;
}

void WebDownload::update() {
  switch (state.load(std::memory_order_acquire)) {
    case STATE_DONE: {
      int32_t size = fileSize;
      state.store(STATE_IDLE, std::memory_order_release);
      deliver(callback, std::optional<std::string>(), size);
      break;
    }
    case STATE_FAILED: {
      std::optional<std::string> text = error ? error : std::optional<std::string>("error");
      state.store(STATE_IDLE, std::memory_order_release);
      deliver(callback, text, int32_t(-1));
      break;
    }
    case STATE_LOADING:
      deliver(progressCallback, loadedSize.load(std::memory_order_relaxed), totalSize.load(std::memory_order_relaxed));
      break;
    default:
      break;
  }
}

void WebDownload::retire() { thread.store(0, std::memory_order_release); }

void WebDownload::onDestroy() { retire(); }

void WebDownload::onApplicationQuit() { retire(); }

void WebDownload::workerLoop(uint32_t self) {
  workers_.fetch_add(1, std::memory_order_acq_rel);
  {
    WebDownloadJob job;  // one client per worker, so its connections are reused
    while (thread.load(std::memory_order_acquire) == self) {
      std::this_thread::sleep_for(std::chrono::milliseconds(POLL_MS));
      if (state.load(std::memory_order_acquire) != STATE_LOADING) continue;
      if (claimed_.exchange(true, std::memory_order_acq_rel)) continue;
      // Seen again under the claim: another worker may have finished it meanwhile.
      if (state.load(std::memory_order_acquire) == STATE_LOADING)
        state.store(job.run(), std::memory_order_release);
      claimed_.store(false, std::memory_order_release);
    }
  }
  workers_.fetch_sub(1, std::memory_order_acq_rel);
}
