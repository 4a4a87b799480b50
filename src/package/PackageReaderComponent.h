// What the two package readers share: the class-wide request state, the package worker, the two
// buffer caches, the per-frame hand-over to the completion callback and the refusal of a request
// while another runs. Reader (AndroidZip, AndroidZip_bak) supplies only where the bytes come from,
// its static loadZipFileAync(assetPath, out size); each reader has its own copy of the state.
//
// Threads: the class-wide state word `state` is the only hand-over. The main thread writes assetPath,
// savePath and complete, then stores 1 or 3; the worker reads them only after it has seen that state,
// writes ayncResultData and then stores 2, 4 or 5; the per-frame routine reads the result only after
// it has seen one of those. Release stores, acquire loads, no lock. `buffer` is main-thread only;
// `ayncBuffer` belongs to the worker while the state is 1 or 3 and is emptied by the main thread only
// while the state is 0. The worker starts with the first accepted request and runs until the process
// ends (detached, never joined).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "package/CacheMemory.h"
#include "platform/engine/Bytes.h"
#include "platform/engine/Component.h"
#include "platform/script/CallbackTypes.h"

template <class Reader>
class PackageReaderComponent : public engine::Component {
 public:
  // (assetPath, error, bytes)
  using Completion = script::ActionStringStringBytes;
  using CacheMemory = ::CacheMemory;

  static constexpr int32_t STATE_NONE = 0;
  static constexpr int32_t STATE_READ_BUFF = 1;
  static constexpr int32_t STATE_READ_BUFF_OK = 2;
  static constexpr int32_t STATE_UNZIP = 3;
  static constexpr int32_t STATE_UNZIP_OK = 4;
  static constexpr int32_t STATE_ERROR = 5;

  static inline std::string assetPath;  // current or last asynchronous request
  static inline std::string savePath;   // file the current read-and-save request writes
  static inline bool support = false;   // scripts are read straight from the package
  static inline CacheMemory buffer;     // synchronous reads, main thread only
  static inline CacheMemory ayncBuffer; // worker reads
  static inline engine::Bytes ayncResultData;
  static inline std::unique_ptr<std::thread> thread;  // set once the worker runs (detached)
  static inline std::atomic<int32_t> state{STATE_NONE};
  static inline float lastTime = 0;  // real time of the last cache release, seconds

  // Starts an asynchronous read (isSave false) or read-and-save; refused with "state error" while
  // another request runs or waits for hand-over.
  void unzip(const std::string& assetFilePath, bool isSave, const std::string& saveFilePath,
             Completion callback);

  // Hands a finished request over, or releases the caches every 180 s while idle.
  void update() override;

  Completion complete;  // callback of the request started on this instance

 private:
  static void workerLoop();
  static int32_t serveRequest(int32_t request);
  void releaseCaches();
  void handOver(const char* error, const engine::Bytes& bytes);
};
