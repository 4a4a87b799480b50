#include "bundle/Misc.h"

#include <algorithm>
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

bool Misc::refused(const char* tag) {
  int32_t now = state.load(std::memory_order_acquire);
  if (now == STATE_IDLE) return false;
  engine::Log::error(tag + std::to_string(now));
  return true;
}

bool Misc::publish(int32_t requested) {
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
  startChunks();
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
    takeChunks();
    makeAhead(std::chrono::steady_clock::now() + AHEAD_BUDGET);
    return;
  }
  switch (now) {
    case STATE_DECODED: {
      logSkippedFiles();
      takeChunks();
      tempInfo->a = a;
      tempInfo->b = b;
      tempInfo->bytes = std::move(bytes);
      dropOnWorker(std::move(tempInfo->list));
      tempInfo->list = takeList();
      tempInfo->listReplaced();
      tempInfo->flag = flag2;
      tempInfo->textureFormat = textureFormat;
      bytes.reset();
      desList.clear();
      if (aheadWanted_) ahead->commit(tempInfo);
      aheadWanted_ = false;
      state.store(STATE_IDLE, std::memory_order_release);
      deliver(callback, std::optional<std::string>(), path2, tempInfo);
      break;
    }
    case STATE_DECODE_FAILED:
      logSkippedFiles();
      takeChunks();
      takeList();
      if (aheadWanted_) ahead->restart();
      aheadWanted_ = false;
      bytes.reset();
      desList.clear();
      state.store(STATE_IDLE, std::memory_order_release);
      deliver(callback, std::optional<std::string>(error), path2, std::shared_ptr<INFO>());
      break;
    case STATE_FILE_READ: {
      engine::Bytes held = std::move(bytes);
      bytes.reset();
      state.store(STATE_IDLE, std::memory_order_release);
      deliver(callbackFile, std::optional<std::string>(), path2, held);
      break;
    }
    case STATE_FILE_FAILED:
      bytes.reset();
      state.store(STATE_IDLE, std::memory_order_release);
      deliver(callbackFile, std::optional<std::string>(error), path2, engine::Bytes());
      break;
    case STATE_POINTER_READ: {
      // The address outlives every later job: the buffer is kept for the rest of the run.
      if (pinned_.empty() || pinned_.back() != buffer) pinned_.push_back(buffer);
      pObject = buffer->data();
      int32_t size = fileSize;
      state.store(STATE_IDLE, std::memory_order_release);
      deliver(callbackFileIntPtr, std::optional<std::string>(), path2, pObject, size);
      bytes.reset();
      break;
    }
    case STATE_POINTER_FAILED:
      bytes.reset();
      state.store(STATE_IDLE, std::memory_order_release);
      deliver(callbackFileIntPtr, std::optional<std::string>(error), path2, static_cast<void*>(nullptr), int32_t(0));
      break;
    default:
      break;
  }
}

void Misc::onDestroy() { retire(); }

void Misc::onApplicationQuit() { retire(); }

namespace {

// Each request state with the states that report its end.
struct JobStates {
  int32_t request, done, failed;
};
constexpr JobStates JOB_STATES[] = {
    {Misc::STATE_READ, Misc::STATE_DECODED, Misc::STATE_DECODE_FAILED},
    {Misc::STATE_READ_BUFFER, Misc::STATE_DECODED, Misc::STATE_DECODE_FAILED},
    {Misc::STATE_READ_FILE, Misc::STATE_FILE_READ, Misc::STATE_FILE_FAILED},
    {Misc::STATE_READ_POINTER, Misc::STATE_POINTER_READ, Misc::STATE_POINTER_FAILED},
};

const JobStates* jobOf(int32_t state) {
  for (const JobStates& job : JOB_STATES)
    if (job.request == state) return &job;
  return nullptr;
}

}  // namespace

void Misc::startChunks() {
  {
    std::lock_guard<std::mutex> lock(chunksLock_);
    chunks_.clear();
  }
  arrived_.clear();
  aheadChunk_ = aheadOffset_ = 0;
  aheadWanted_ = ahead != nullptr;
  if (aheadWanted_) ahead->restart();
}

void Misc::publishChunk() {
  if (desList.empty()) return;
  std::vector<DescriptionDictionary> chunk;
  chunk.swap(desList);
  {
    std::lock_guard<std::mutex> lock(chunksLock_);
    chunks_.push_back(std::move(chunk));
  }
  desList.reserve(CHUNK);
}

void Misc::takeChunks() {
  std::vector<std::vector<DescriptionDictionary>> taken;
  {
    std::lock_guard<std::mutex> lock(chunksLock_);
    taken.swap(chunks_);
  }
  for (auto& chunk : taken) arrived_.push_back(std::move(chunk));
}

void Misc::makeAhead(std::chrono::steady_clock::time_point until) {
  if (!aheadWanted_) return;
  while (aheadChunk_ < arrived_.size()) {
    const std::vector<DescriptionDictionary>& chunk = arrived_[aheadChunk_];
    const size_t count = std::min(AHEAD_BATCH, chunk.size() - aheadOffset_);
    ahead->make(chunk.data() + aheadOffset_, count);
    aheadOffset_ += count;
    if (aheadOffset_ == chunk.size()) ++aheadChunk_, aheadOffset_ = 0;
    if (std::chrono::steady_clock::now() >= until) return;
  }
}

std::vector<DescriptionDictionary> Misc::takeList() {
  size_t total = 0;
  for (const auto& chunk : arrived_) total += chunk.size();
  std::vector<DescriptionDictionary> list;
  list.reserve(total);
  for (auto& chunk : arrived_)
    for (DescriptionDictionary& dic : chunk) list.push_back(std::move(dic));
  arrived_.clear();
  aheadChunk_ = aheadOffset_ = 0;
  return list;
}

void Misc::dropOnWorker(std::vector<DescriptionDictionary> list) {
  Dropped& d = dropped();
  std::lock_guard<std::mutex> lock(d.lock);
  // One not yet freed (no poll since the result before) goes here instead.
  d.list = std::move(list);
}

void Misc::freeDropped() {
  std::vector<DescriptionDictionary> list;
  {
    Dropped& d = dropped();
    std::lock_guard<std::mutex> lock(d.lock);
    list.swap(d.list);
  }
}

bool Misc::jobRequested() {
  freeDropped();
  return jobOf(state.load(std::memory_order_acquire)) != nullptr;
}

void Misc::runJob() {
  const int32_t seen = state.load(std::memory_order_acquire);
  const JobStates* job = jobOf(seen);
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
