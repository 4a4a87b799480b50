// AndroidZip: files inside the installed package by asset path ("assets/" + path), read on the
// caller's thread into size-graded cached buffers, or on the package worker with the result handed
// to a completion callback on the next frame.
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
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/engine/Bytes.h"
#include "platform/engine/Component.h"
#include "platform/script/CallbackTypes.h"

class AndroidZip : public engine::Component {
 public:
  // (assetPath, error, bytes)
  using Completion = script::ActionStringStringBytes;

  // Reused read buffers in six size classes. A handed-out buffer is shared with the caller: emptying
  // a slot drops only the cache's hold. Buffers are never zeroed between reads.
  class CacheMemory {
   public:
    static constexpr int32_t MAX_BUFF_SIZE = 8388608;

    // A buffer of at least `length` bytes from the slot of length's size class.
    engine::Bytes getBuffer(int32_t length);
    void clear();

    engine::Bytes bytes_5;
    engine::Bytes bytes_10;
    engine::Bytes bytes_50;
    engine::Bytes bytes_100;
    engine::Bytes bytes_500;
    engine::Bytes bytes_max;
  };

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

  // Sets up the package reader on the current activity's package file.
  static void init(bool supportValue);
  static bool hasZipFile(const std::string& path);
  // Length in bytes, -1 when absent.
  static int32_t getFileLength(const std::string& path);
  // isNew: a buffer of exactly the file's length; otherwise the shared cached buffer of its size
  // class, valid for getFileLength bytes until the next cached read of that class. Null when absent.
  static engine::Bytes loadZipFile(const std::string& path, bool isNew);
  static std::string getAssetPath(const std::string& path);
  // The worker's read into ayncBuffer; size gets the length found (-1 when absent).
  static engine::Bytes loadZipFileAync(const std::string& path, int32_t& size);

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
