// WebDownload: one HTTP or HTTPS file download at a time for the whole process, run on the download
// worker: a HEAD length probe, an optional resume with a range request, one immediate retry of a
// failed GET, gzip and deflate bodies decoded, every chunk written through to the file, and a size
// check against the announced length. Results reach the scripts through a component's per-frame
// routine.
//
// Threads: the class-wide state word `state` is the only hand-over. The main thread writes
// _webPath, _savePath and _resumeBroken while the state is 0 and then stores 1; the worker reads them
// only after it has seen 1, writes error and fileSize and then stores 3 or 4; the per-frame routine
// reads them only after it has seen 3 or 4, stores 0 and then calls the script. Release stores,
// acquire loads. loadedSize and totalSize are atomics read every frame for progress. The callbacks
// and the `thread` registration (PollingWorker.h) are touched by the main thread; the worker only
// reads `thread` to learn when it has been retired.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/engine/Bytes.h"
#include "platform/engine/Component.h"
#include "platform/engine/PollingWorker.h"
#include "platform/script/CallbackTypes.h"

class WebDownload : public engine::Component, public engine::PollingWorker<WebDownload> {
 public:
  static constexpr const char* JOB_NAME = "download";  // in the run's profile
  // error (none on success), size (-1 on failure). A plain function until the registered callback
  // type of this signature can carry an absent error text.
  using Completion = script::ActionStringInt;  // (error text or none, size)
  // loaded, total
  using Progress = script::ActionIntInt;

  static constexpr int32_t STATE_IDLE = 0;
  static constexpr int32_t STATE_LOADING = 1;
  static constexpr int32_t STATE_DONE = 3;
  static constexpr int32_t STATE_FAILED = 4;
  static constexpr int32_t BUFFER_SIZE = 1024;
  static constexpr long TIMEOUT_MS = 7000;

  static inline std::string _userAgent = "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:5.0) Gecko/20100101 Firefox/5.0";
  static inline std::string _accept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
  static inline std::string _acceptLanguage = "en-us,en;q=0.5";
  static inline std::string _acceptCharset = "ISO-8859-1,utf-8;q=0.7,*;q=0.7";
  static inline std::string _acceptEncoding = "gzip";
  static inline std::string _savePath;
  static inline std::string _webPath;
  static inline bool _resumeBroken = false;
  static inline std::optional<std::string> error;
  static inline std::atomic<int32_t> state{STATE_IDLE};
  static inline std::atomic<int32_t> loadedSize{0};
  static inline int32_t fileSize = 0;
  static inline std::atomic<int32_t> totalSize{0};
  static inline engine::Bytes buffer = engine::makeBytes(BUFFER_SIZE);

  // Host setting: an extra CA certificate file trusted beside the system's store (empty = none).
  // Read by the worker at the start of each download; set it before the first one.
  static inline std::string caFile;

  // Starts a download, or refuses with a log line while another one runs or waits for hand-over.
  bool Download(const std::string& webPath, const std::string& savePath, Completion complete,
                Progress progress, bool resumeBroken);

  void update() override;
  void onDestroy() override;
  void onApplicationQuit() override;

  Completion callback;
  Progress progressCallback;
};
