#include "bundle/MiscChunks.h"

#include <algorithm>

void MiscChunks::publish(std::vector<DescriptionDictionary>& list) {
  if (list.empty()) return;
  std::vector<DescriptionDictionary> chunk;
  chunk.swap(list);
  {
    std::lock_guard<std::mutex> guard(lock_);
    published_.push_back(std::move(chunk));
  }
  list.reserve(CHUNK);
}

void MiscChunks::freeDropped() {
  std::vector<DescriptionDictionary> list;
  std::lock_guard<std::mutex> guard(droppedLock_);
  list.swap(dropped_);
}

void MiscChunks::start(MiscAhead* ahead) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    published_.clear();
  }
  arrived_.clear();
  aheadChunk_ = aheadOffset_ = 0;
  ahead_ = ahead;
  if (ahead_) ahead_->restart();
}

void MiscChunks::take() {
  std::vector<std::vector<DescriptionDictionary>> taken;
  {
    std::lock_guard<std::mutex> guard(lock_);
    taken.swap(published_);
  }
  for (auto& chunk : taken) arrived_.push_back(std::move(chunk));
}

void MiscChunks::makeAhead(std::chrono::steady_clock::time_point until) {
  if (!ahead_) return;
  while (aheadChunk_ < arrived_.size()) {
    const std::vector<DescriptionDictionary>& chunk = arrived_[aheadChunk_];
    const size_t count = std::min(AHEAD_BATCH, chunk.size() - aheadOffset_);
    ahead_->make(chunk.data() + aheadOffset_, count);
    aheadOffset_ += count;
    if (aheadOffset_ == chunk.size()) ++aheadChunk_, aheadOffset_ = 0;
    if (std::chrono::steady_clock::now() >= until) return;
  }
}

std::vector<DescriptionDictionary> MiscChunks::takeList() {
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

void MiscChunks::commit(const std::shared_ptr<MiscINFO>& info) {
  if (ahead_) ahead_->commit(info);
  ahead_ = nullptr;
}

void MiscChunks::abandon() {
  take();
  takeList();
  if (ahead_) ahead_->restart();
  ahead_ = nullptr;
}

void MiscChunks::drop(std::vector<DescriptionDictionary> list) {
  std::lock_guard<std::mutex> guard(droppedLock_);
  dropped_ = std::move(list);
}
