// The console's captured entries, oldest first and without a size limit: blocks of a fixed number
// of entries, so that a million entries never move when the list grows.
#pragma once
#include <memory>
#include <vector>

#include "console/LogData.h"

class LogList {
 public:
  static constexpr size_t BlockSize = 4096;

  template <class... Fields>
  LogData& emplace_back(Fields&&... fields) {
    if (size_ % BlockSize == 0 && size_ / BlockSize == blocks_.size()) {
      blocks_.push_back(std::make_unique<std::vector<LogData>>());
      blocks_.back()->reserve(BlockSize);
    }
    ++size_;
    return blocks_[(size_ - 1) / BlockSize]->emplace_back(std::forward<Fields>(fields)...);
  }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const LogData& operator[](size_t i) const { return (*blocks_[i / BlockSize])[i % BlockSize]; }
  const LogData& back() const { return (*this)[size_ - 1]; }
  void clear() {
    blocks_.clear();
    size_ = 0;
  }

 private:
  std::vector<std::unique_ptr<std::vector<LogData>>> blocks_;
  size_t size_ = 0;
};
