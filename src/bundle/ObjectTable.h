// The object table of a serialized file: entries by path id, iterated in the order they were added.
// References to entries stay valid while more are added.
#pragma once
#include <cstdint>
#include <deque>
#include <unordered_map>

#include "bundle/APD.h"

class ObjectTable {
 public:
  // False (and nothing added) when the path id is already present.
  bool add(const APD& entry);
  APD* find(int64_t pathId);
  const APD* find(int64_t pathId) const;
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::deque<APD> entries_;
  std::unordered_map<int64_t, size_t> index_;
};
