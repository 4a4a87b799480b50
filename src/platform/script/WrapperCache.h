// A weak cache of callback wrappers keyed by script function handle, or by function and self table:
// lookups give the live wrapper recorded for the same function (and self), never keep one alive, and
// drop entries whose wrapper is gone. Entries made with and without self are distinct.
// Main thread only.
#pragma once
#include <map>
#include <memory>
#include <tuple>

#include "platform/script/Ref.h"

namespace script {

template <class Wrapper>
class WrapperCache {
 public:
  std::shared_ptr<Wrapper> find(const FunctionRef& fn) { return lookup(key(fn, nullptr)); }
  std::shared_ptr<Wrapper> find(const FunctionRef& fn, const TableRef& self) { return lookup(key(fn, &self)); }
  // Nothing is recorded for an absent function.
  void record(const FunctionRef& fn, const std::shared_ptr<Wrapper>& w) { store(key(fn, nullptr), w); }
  void record(const FunctionRef& fn, const TableRef& self, const std::shared_ptr<Wrapper>& w) {
    store(key(fn, &self), w);
  }
  size_t size() const { return entries_.size(); }

 private:
  using Key = std::tuple<lua_State*, int, bool, int>;  // state, function ref, with self, self ref
  static Key key(const FunctionRef& fn, const TableRef* self) {
    return {fn.state(), fn.ref(), self != nullptr, self ? self->ref() : 0};
  }
  std::shared_ptr<Wrapper> lookup(const Key& k) {
    if (std::get<1>(k) < 1) return nullptr;
    auto it = entries_.find(k);
    if (it == entries_.end()) return nullptr;
    if (auto w = it->second.lock()) return w;
    entries_.erase(it);
    return nullptr;
  }
  void store(const Key& k, const std::shared_ptr<Wrapper>& w) {
    if (std::get<1>(k) < 1) return;
    // Entries of wrappers that are gone are only met again by a lookup of the same key: sweep them
    // as the cache doubles, or every function ever converted would stay here.
    if (entries_.size() >= pruneAt_) {
      std::erase_if(entries_, [](const auto& e) { return e.second.expired(); });
      pruneAt_ = entries_.size() * 2 + 64;
    }
    entries_[k] = w;
  }
  std::map<Key, std::weak_ptr<Wrapper>> entries_;
  size_t pruneAt_ = 64;
};

}  // namespace script
