/*
 * Stores entries in a deque and maps each path id to its position there, so entries must not be
 * removed or reordered.
 */
#include "bundle/ObjectTable.h"

bool ObjectTable::add(const APD& entry) {
  if (!index_.emplace(entry.m_PathID, entries_.size()).second) return false;
  entries_.push_back(entry);
  return true;
}

APD* ObjectTable::find(int64_t pathId) {
  auto it = index_.find(pathId);
  return it == index_.end() ? nullptr : &entries_[it->second];
}

const APD* ObjectTable::find(int64_t pathId) const {
  auto it = index_.find(pathId);
  return it == index_.end() ? nullptr : &entries_[it->second];
}
