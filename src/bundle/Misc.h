// Misc: the decode job runner. One job at a time for the whole process, run on the decode worker:
// a bundle decode (object names, description dictionaries of kind-213 objects, the last texture,
// ASTC blocks decoded through the block-decoder callbacks into the shared output buffer) or a whole
// file read into the shared buffer. Results reach the scripts through a component's per-frame routine.
//
// Threads: the class-wide state word `state` is the hand-over of a job. The main thread writes the job
// fields (path, path2, path3, _flag, _num, fileBuffer, the callbacks) while the state is 0 and then
// stores the requested state; the worker reads them only after it has seen that state, writes the
// result fields (bytes, desList, a, b, textureFormat, flag2, error, fileSize, buffer, skippedFiles)
// and then stores the done or failed state; the per-frame routine reads them only after it has seen
// it, clears them, stores 0 and then calls the script. Release stores, acquire loads. Two things
// cross besides, each with its own rule: a running decode's finished dictionaries and the lists
// freed on the worker (MiscChunks.h), and a script callback the worker needs run on the main thread
// (MiscMainThread.h: init wraps the block decoders and stream decompressors that way; they are set
// on the main thread before the first job). `thread` is the worker registration (PollingWorker.h):
// a worker whose number is no longer there ends at its next poll.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "bundle/BF.h"
#include "bundle/DescriptionDictionary.h"
#include "bundle/MiscAhead.h"
#include "bundle/MiscChunks.h"
#include "bundle/MiscINFO.h"
#include "platform/engine/Bytes.h"
#include "platform/engine/Component.h"
#include "platform/engine/PollingWorker.h"
#include "platform/script/CallbackTypes.h"

class Misc : public engine::Component, public engine::PollingWorker<Misc> {
 public:
  static constexpr const char* JOB_NAME = "decode";  // in the run's profile
  using INFO = MiscINFO;
  using DEC = script::DecCallback;
  using DECH = script::DechCallback;
  using CREATE_FILE = script::CreateFileCallback;
  // (error or none, tag, result record or none)
  using Complete = script::ActionStringStringInfo;
  // (error, empty on success, tag, the shared buffer or none); the type is shared with the package
  // reader's completion, whose error text is never absent
  using CompleteFile = script::ActionStringStringBytes;
  // (error or none, tag, address or null, length)
  using CompleteFileIntPtr = script::ActionStringStringPointer;

  static constexpr int32_t MAX_BUFF_SIZE = 8388608;

  static constexpr int32_t STATE_IDLE = 0;
  static constexpr int32_t STATE_READ = 1;
  static constexpr int32_t STATE_READ_BUFFER = 15;
  static constexpr int32_t STATE_DECODED = 2;
  static constexpr int32_t STATE_DECODE_FAILED = 3;
  static constexpr int32_t STATE_READ_FILE = 4;
  static constexpr int32_t STATE_FILE_READ = 5;
  static constexpr int32_t STATE_FILE_FAILED = 6;
  static constexpr int32_t STATE_READ_POINTER = 7;
  static constexpr int32_t STATE_POINTER_READ = 8;
  static constexpr int32_t STATE_POINTER_FAILED = 9;

  static inline DEC dec;
  static inline DECH dech;
  static inline CREATE_FILE create;  // kept for the scripts; no operation calls it
  static inline std::atomic<int32_t> state{STATE_IDLE};
  static inline std::optional<std::string> path;
  static inline std::string path2;
  static inline std::optional<std::string> path3;
  static inline std::string error;
  static inline engine::Bytes fileBuffer;
  static inline Complete callback;
  static inline CompleteFile callbackFile;
  static inline CompleteFileIntPtr callbackFileIntPtr;
  // The worker's dictionaries not yet handed to the main thread (in chunks of MiscChunks::CHUNK).
  static inline std::vector<DescriptionDictionary> desList;
  static inline engine::Bytes bytes;
  static inline bool _flag = false;
  static inline int32_t _num = 0;
  static inline int32_t a = 0;
  static inline int32_t b = 0;
  static inline int32_t textureFormat = 0;
  static inline bool flag2 = false;
  static inline engine::Bytes buffer;
  static inline int32_t fileSize = 0;
  // Inner files of the last decoded bundle that could not be read, each "name: why"; logged at hand-back.
  static inline std::vector<std::string> skippedFiles;
  static inline std::shared_ptr<INFO> tempInfo = std::make_shared<INFO>();
  static inline void* pObject = nullptr;
  // Makes the script values of a result while it is decoded (MiscAhead.h); set by the script layer.
  static inline MiscAhead* ahead = nullptr;

  static void init(CREATE_FILE createMethod, BF::STREAM_DECOMPRESS decompress,
                   BF::STREAM_DECOMPRESS_SIZE decompressSize, DEC decMethod, DECH dechMethod);
  // Decode job for the bundle file at str; str2 is the caller's tag, str3 the output file (none:
  // no file), flag picks dech, num is the output bytes per pixel.
  static bool read(const std::string& str, const std::string& str2, const std::optional<std::string>& str3, bool flag,
                   int32_t num, Complete complete);
  // The same for a bundle held in buf.
  static bool readBuffer(engine::Bytes buf, const std::string& str2, const std::optional<std::string>& str3,
                         bool flag, int32_t num, Complete complete);
  static bool readFile(const std::string& str, const std::string& str2, CompleteFile complete);
  static bool readFileIntPtr(const std::string& str, const std::string& str2, CompleteFileIntPtr complete);

  void update() override;
  void onDestroy() override;
  void onApplicationQuit() override;

  // Hands back a finished result; what the per-frame routine runs.
  static void handBack();
  // Buffers whose address a pointer read handed out; they live for the rest of the run.
  static size_t pinnedBuffers() { return pinned_.size(); }

 private:
  static constexpr const char* DECODE_REFUSED = "[MISC READ ERROR] state:";
  static constexpr const char* FILE_REFUSED = "[MISC READ FILE ERROR] state:";
  // Main thread, at a decode's hand-back: one warning per inner file the job could not read.
  static void logSkippedFiles();
  // Logs the refusal when a job is under way or waits for hand-back.
  static bool refused(const char* tag);
  // The fields that both decode requests set.
  static void storeDecode(const std::string& str2, const std::optional<std::string>& str3, bool flag, int32_t num,
                          Complete complete);
  // Stores the requested state after the job's fields, and makes sure a worker polls.
  static bool publish(int32_t requested);
  static void startWorker();
  static bool jobRequested();
  // Runs the requested job and stores its done or failed state.
  static void runJob();
  // Worker side; each throws on failure (MiscDecodeJob.cpp, MiscFileRead.cpp).
  static void decodeJob(bool fromBuffer);
  static void fileRead();

  // Each kind of job: the state that requests it, the two that report its end, and its way out on
  // the main thread (the payload of the result fields, none when it failed).
  struct Job {
    int32_t request, done, failed;
    void (*finish)(const std::optional<std::string>& failure);
  };
  static const Job JOBS[4];
  // The job a state requests, or null.
  static const Job* requestedBy(int32_t state);
  static void finishDecode(const std::optional<std::string>& failure);
  static void finishFile(const std::optional<std::string>& failure);
  static void finishPointer(const std::optional<std::string>& failure);
  // The tail every way out shares: result fields cleared, state 0, then the callback.
  template <class CB, class... Payload>
  static void finish(const CB& cb, const std::optional<std::string>& failure, Payload... payload);

  // Each frame of a running decode makes values of its dictionaries for at most this long.
  static constexpr std::chrono::milliseconds AHEAD_BUDGET{4};
  // Never destroyed: a worker still polling at exit frees from it.
  static MiscChunks& chunks() {
    static MiscChunks* c = new MiscChunks();
    return *c;
  }

  static inline std::vector<engine::Bytes> pinned_;
};
