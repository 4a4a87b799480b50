/*
 * Starts a download on the worker and hands its outcome to the script from the per-frame routine.
 * Download stores the request and callbacks, then publishes the loading state, which the polling
 * worker waits for. The worker's job returns the final state, and update turns that into one
 * completion call, with progress calls in the frames before it.
 */
#include "net/WebDownload.h"

#include <exception>

#include "net/WebDownloadJob.h"
#include "platform/engine/PathText.h"
#include "platform/engine/Deliver.h"
#include "platform/engine/HostError.h"
#include "platform/engine/Log.h"

using engine::deliver;

bool WebDownload::Download(const std::string& webPath, const std::string& savePath, Completion complete,
                           Progress progress, bool resumeBroken) {
  // A finished download also counts as busy until update has delivered it, so its result cannot be
  // overwritten unseen.
  if (state.load(std::memory_order_acquire) > STATE_IDLE) {
    engine::Log::error("[WebDownload loading ERROR:] WebDownload loading");
    return false;
  }
  engine::pathText(webPath, "WebDownload.Download: the URL");
  engine::pathText(savePath, "WebDownload.Download: the save path");
  WebDownloadJob::globalInit();
  callback = std::move(complete);
  progressCallback = std::move(progress);
  _savePath = savePath;
  _webPath = webPath;
  _resumeBroken = resumeBroken;
  state.store(STATE_LOADING, std::memory_order_release);
  try {
    // One client per worker, so that its connections are reused.
    startPolling<WebDownloadJob>([] { return state.load(std::memory_order_acquire) == STATE_LOADING; },
                                 [](WebDownloadJob& job) { state.store(job.run(), std::memory_order_release); });
  } catch (const std::exception& e) {
    // Without this reset a failed start would leave the state at loading, and later calls would be
    // refused.
    state.store(STATE_IDLE, std::memory_order_release);
    throw engine::HostError(std::string("WebDownload: cannot start the download worker: ") + e.what());
  }
  return true;
}

void WebDownload::update() {
  switch (state.load(std::memory_order_acquire)) {
    case STATE_DONE: {
      // The result is copied and the state freed before the callback runs, so the callback may
      // itself call Download without losing the values being delivered.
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

void WebDownload::onDestroy() { retire(); }

void WebDownload::onApplicationQuit() { retire(); }
