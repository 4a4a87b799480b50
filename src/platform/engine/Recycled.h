// Recycled blocks for the scene's objects and components: scripts make and destroy them by the
// hundred thousand, and the C heap, handed back so many blocks at once, spends more on sorting them
// into its bins than the objects cost to build. A freed block waits in a list of its size, on the
// thread that freed it, for the next object of that size; new blocks are carved from the thread's
// arena (BlockArena.h). Each thread has its own lists, so no lock is taken.
//
// Rule: a block in a list is free memory. Under AddressSanitizer it stays poisoned while it waits
// (only the list's link is unpoisoned, for the moment it is read), so a use after free of a scene
// object is still reported although the heap never sees the free. ThreadSanitizer builds take the
// heap directly: it cannot tell a recycled block's new owner from the old one's last access.
#pragma once
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "platform/engine/BlockArena.h"
#include "platform/engine/FastPathHits.h"

#if defined(__SANITIZE_ADDRESS__)
#define LUAHOST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUAHOST_ASAN 1
#endif
#endif
#ifdef LUAHOST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace engine {

#if defined(__SANITIZE_THREAD__)
inline constexpr bool kRecycleBlocks = false;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool kRecycleBlocks = false;
#else
inline constexpr bool kRecycleBlocks = true;
#endif
#else
inline constexpr bool kRecycleBlocks = true;
#endif

// While a block waits in a list, nothing but the list may touch it.
inline void poisonFreeBlock([[maybe_unused]] void* p, [[maybe_unused]] size_t size) {
#ifdef LUAHOST_ASAN
  ASAN_POISON_MEMORY_REGION(p, size);
#endif
}
inline void unpoisonFreeBlock([[maybe_unused]] void* p, [[maybe_unused]] size_t size) {
#ifdef LUAHOST_ASAN
  ASAN_UNPOISON_MEMORY_REGION(p, size);
#endif
}

// The blocks of one size waiting on this thread. A block that none waits for is carved from the
// thread's arena (BlockArena.h), and every freed block waits for the next object of its size.
template <size_t Size>
class FreeBlocks {
 public:
  static void* take() {
    List& l = list();
    if (!l.head) return BlockArena::carve(Size);
    Node* n = l.head;
    unpoisonFreeBlock(n, Size);
    l.head = n->next;
    ++fastPathHits.recycledBlocks;
    return n;
  }
  static void give(void* p) {
    List& l = list();
    l.head = new (p) Node{l.head};
    poisonFreeBlock(p, Size);
  }

 private:
  struct Node {
    Node* next;
  };
  static_assert(Size >= sizeof(Node));
  // Never destroyed, so that objects freed after a thread's end (by statics) still find it; the
  // blocks a thread leaves stay with the process, as a heap's would.
  struct List {
    Node* head;
  };
  static List& list() {
    thread_local constinit List l{nullptr};
    return l;
  }
};

// An allocator for std::allocate_shared (one object a call) that recycles blocks.
template <class T>
struct Recycled {
  using value_type = T;
  // One object of ordinary alignment a call; anything else goes to the heap as usual.
  static constexpr bool recycles(size_t n) {
    return kRecycleBlocks && n == 1 && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__;
  }
  Recycled() = default;
  template <class U>
  Recycled(const Recycled<U>&) {}
  T* allocate(size_t n) {
    if (!recycles(n)) return std::allocator<T>().allocate(n);
    return static_cast<T*>(FreeBlocks<sizeof(T)>::take());
  }
  void deallocate(T* p, size_t n) {
    if (!recycles(n)) return std::allocator<T>().deallocate(p, n);
    FreeBlocks<sizeof(T)>::give(p);
  }
  template <class U>
  bool operator==(const Recycled<U>&) const {
    return true;
  }
};

// std::make_shared with a recycled block.
template <class T, class... Args>
std::shared_ptr<T> makeRecycled(Args&&... args) {
  return std::allocate_shared<T>(Recycled<T>(), std::forward<Args>(args)...);
}

}  // namespace engine
