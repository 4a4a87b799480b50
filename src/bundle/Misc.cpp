#include "bundle/Misc.h"

#include <exception>

#include "bundle/MiscMainThread.h"
#include "platform/engine/PathText.h"
#include "platform/engine/Deliver.h"
#include "platform/engine/HostError.h"
#include "platform/engine/Log.h"

using engine::deliver;

void Misc::init(CREATE_FILE createMethod, BF::STREAM_DECOMPRESS decompress, BF::STREAM_DECOMPRESS_SIZE decompressSize,
                DEC decMethod, DECH dechMethod) {
  MiscMainThread::setMainThread();
  create = std::move(createMethod);
  dec = MiscMainThread::wrap(std::move(decMethod));
  dech = MiscMainThread::wrap(std::move(dechMethod));
  BF::StreamDecompress = MiscMainThread::wrap(std::move(decompress));
  BF::StreamDecompressSize = MiscMainThread::wrap(std::move(decompressSize));
}

// Comes before a request writes its first field, as the worker may still be reading those of the
// job under way. A decode requested in state 2 logs "[MISC READ ERROR] state:2" and its callback
// is not kept.
bool Misc::refused(const char* tag) {
  int32_t now = state.load(std::memory_order_acquire);
  if (now == STATE_IDLE) return false;
  engine::Log::error(tag + std::to_string(now));
  return true;
}

bool Misc::publish(int32_t requested) {
  // The state is stored before the worker starts, so a new worker can find the job at its first
  // poll.
  state.store(requested, std::memory_order_release);
  startWorker();
  return true;
}

void Misc::storeDecode(const std::string& str2, const std::optional<std::string>& str3, bool flag, int32_t num,
                       Complete complete) {
  _flag = flag;
  _num = num;
  path2 = str2;
  path3 = str3;
  callback = std::move(complete);
  chunks().start(ahead);
}

bool Misc::read(const std::string& str, const std::string& str2, const std::optional<std::string>& str3, bool flag,
                int32_t num, Complete complete) {
  if (refused(DECODE_REFUSED)) return false;
  engine::pathText(str, "Misc.read: the bundle path");
  if (str3) engine::pathText(*str3, "Misc.read: the output path");
  path = str;
  storeDecode(str2, str3, flag, num, std::move(complete));
  return publish(STATE_READ);
}

bool Misc::readBuffer(engine::Bytes buf, const std::string& str2, const std::optional<std::string>& str3, bool flag,
                      int32_t num, Complete complete) {
  if (refused(DECODE_REFUSED)) return false;
  if (str3) engine::pathText(*str3, "Misc.readBuffer: the output path");
  // An empty path tells the decode job that the bundle has no file name to compare with mainData.
  path.reset();
  fileBuffer = std::move(buf);
  storeDecode(str2, str3, flag, num, std::move(complete));
  return publish(STATE_READ_BUFFER);
}

bool Misc::readFile(const std::string& str, const std::string& str2, CompleteFile complete) {
  if (refused(FILE_REFUSED)) return false;
  engine::pathText(str, "Misc.readFile: the path");
  path = str;
  path2 = str2;
  callbackFile = std::move(complete);
  return publish(STATE_READ_FILE);
}

bool Misc::readFileIntPtr(const std::string& str, const std::string& str2, CompleteFileIntPtr complete) {
  if (refused(FILE_REFUSED)) return false;
  engine::pathText(str, "Misc.readFileIntPtr: the path");
  path = str;
  path2 = str2;
  callbackFileIntPtr = std::move(complete);
  return publish(STATE_READ_POINTER);
}

void Misc::startWorker() {
  try {
    startPolling(&Misc::jobRequested, &Misc::runJob);
  } catch (const std::exception& e) {
    // Without this, `state` would stay at the request with nobody to run it, and later requests
    // would be refused.
    state.store(STATE_IDLE, std::memory_order_release);
    throw engine::HostError(std::string("Misc: cannot start the decode worker: ") + e.what());
  }
}

void Misc::update() { handBack(); }

void Misc::logSkippedFiles() {
  for (const std::string& file : skippedFiles) engine::Log::warning("[MISC] skipped serialized file " + file);
  skippedFiles.clear();
}

void Misc::handBack() {
  MiscMainThread::runPending();
  const int32_t now = state.load(std::memory_order_acquire);
  if (now == STATE_READ || now == STATE_READ_BUFFER) {
    chunks().take();
    chunks().makeAhead(std::chrono::steady_clock::now() + AHEAD_BUDGET);
    return;
  }
  for (const Job& job : JOBS) {
    if (now == job.done) return job.finish(std::nullopt);
    if (now == job.failed) return job.finish(error);
  }
}

const Misc::Job Misc::JOBS[4] = {
    {STATE_READ, STATE_DECODED, STATE_DECODE_FAILED, &Misc::finishDecode},
    {STATE_READ_BUFFER, STATE_DECODED, STATE_DECODE_FAILED, &Misc::finishDecode},
    {STATE_READ_FILE, STATE_FILE_READ, STATE_FILE_FAILED, &Misc::finishFile},
    {STATE_READ_POINTER, STATE_POINTER_READ, STATE_POINTER_FAILED, &Misc::finishPointer},
};

const Misc::Job* Misc::requestedBy(int32_t state) {
  for (const Job& job : JOBS)
    if (job.request == state) return &job;
  return nullptr;
}

template <class CB, class... Payload>
void Misc::finish(const CB& cb, const std::optional<std::string>& failure, Payload... payload) {
  bytes.reset();
  desList.clear();
  state.store(STATE_IDLE, std::memory_order_release);
  // From here the callback may start the next job, which the worker may then fill in.
  deliver(cb, failure, path2, payload...);
}

void Misc::finishDecode(const std::optional<std::string>& failure) {
  logSkippedFiles();
  if (failure) {
    chunks().abandon();
    return finish(callback, failure, std::shared_ptr<INFO>());
  }
  chunks().take();
  tempInfo->a = a;
  tempInfo->b = b;
  tempInfo->bytes = std::move(bytes);
  chunks().drop(std::move(tempInfo->list));
  tempInfo->list = chunks().takeList();
  tempInfo->listReplaced();
  tempInfo->flag = flag2;
  tempInfo->textureFormat = textureFormat;
  chunks().commit(tempInfo);
  finish(callback, failure, tempInfo);
}

void Misc::finishFile(const std::optional<std::string>& failure) {
  engine::Bytes held = failure ? engine::Bytes() : std::move(bytes);
  finish(callbackFile, failure, held);
}

void Misc::finishPointer(const std::optional<std::string>& failure) {
  void* address = nullptr;
  int32_t size = 0;
  if (!failure) {
    // The address outlives every later job: the buffer is kept for the rest of the run.
    if (pinned_.empty() || pinned_.back() != buffer) pinned_.push_back(buffer);
    pObject = address = buffer->data();
    size = fileSize;
  }
  finish(callbackFileIntPtr, failure, address, size);
}

void Misc::onDestroy() { retire(); }

void Misc::onApplicationQuit() { retire(); }

bool Misc::jobRequested() {
  chunks().freeDropped();
  return requestedBy(state.load(std::memory_order_acquire)) != nullptr;
}

void Misc::runJob() {
  const int32_t seen = state.load(std::memory_order_acquire);
  const Job* job = requestedBy(seen);
  if (!job) return;
  bool decode = seen == STATE_READ || seen == STATE_READ_BUFFER;
  int32_t outcome = job->done;
  try {
    decode ? decodeJob(seen == STATE_READ_BUFFER) : fileRead();
  } catch (const std::exception& e) {
    error = e.what();
    outcome = job->failed;
  } catch (...) {
    error = "Misc: unknown failure";
    outcome = job->failed;
  }
  state.store(outcome, std::memory_order_release);
}
