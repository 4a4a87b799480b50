#include "platform/reader/PackageReader.h"

#include <zip.h>

#include <atomic>
#include <climits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace reader {
namespace {

struct Entry {
  zip_uint64_t index;
  int32_t size;
};

struct NameHash {
  using is_transparent = void;
  size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

// One set-up's view of the package; never changed after publication.
struct Index {
  std::string path;
  bool readable = false;
  std::unordered_map<std::string, Entry, NameHash, std::equal_to<>> entries;

  const Entry* find(const char* name) const {
    if (!name) return nullptr;
    auto it = entries.find(std::string_view(name));
    return it == entries.end() ? nullptr : &it->second;
  }
};

// Deliberately never destroyed: worker threads may still read during process exit.
struct Registry {
  std::atomic<const Index*> current{nullptr};
  std::mutex setupMutex;                       // set-up only, never on the read path
  std::vector<std::unique_ptr<Index>> built;  // keeps every published index alive
  // Opening converts every entry's time through the C library's time-zone state, which is not
  // safe to run from two threads at once; a thread opens its handle once per set-up.
  std::mutex openMutex;
};
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

zip_t* openPackage(const std::string& path) {
  std::lock_guard lock(registry().openMutex);
  int error = 0;
  return zip_open(path.c_str(), ZIP_RDONLY, &error);
}

// The calling thread's zip handle, reopened when a newer index was published.
class ThreadHandle {
 public:
  ThreadHandle() = default;
  ThreadHandle(const ThreadHandle&) = delete;
  ThreadHandle& operator=(const ThreadHandle&) = delete;
  ~ThreadHandle() { close(); }

  zip_t* open(const Index& index) {
    if (index_ != &index) {
      close();
      index_ = &index;
      zip_ = openPackage(index.path);
    }
    return zip_;
  }
  // Takes over a handle already open on the index's package (the one set-up read it with).
  void adopt(const Index& index, zip_t* zip) {
    close();
    index_ = &index;
    zip_ = zip;
  }

 private:
  void close() {
    if (zip_) zip_discard(zip_);
    zip_ = nullptr;
    index_ = nullptr;
  }
  const Index* index_ = nullptr;
  zip_t* zip_ = nullptr;
};

ThreadHandle& threadHandle() {
  thread_local ThreadHandle handle;
  return handle;
}

// Builds the index; the handle it read the package with is left in `zip` for the caller to keep.
std::unique_ptr<Index> buildIndex(const char* packagePath, zip_t*& zip) {
  auto index = std::make_unique<Index>();
  zip = nullptr;
  if (!packagePath) return index;
  index->path = packagePath;
  zip = openPackage(index->path);
  if (!zip) return index;
  index->readable = true;
  zip_int64_t count = zip_get_num_entries(zip, 0);
  index->entries.reserve(count > 0 ? size_t(count) : 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(zip, zip_uint64_t(i), 0, &st) != 0) continue;
    if (!(st.valid & ZIP_STAT_NAME) || !(st.valid & ZIP_STAT_SIZE)) continue;
    std::string_view name(st.name);
    if (name.empty() || name.back() == '/' || st.size > uint64_t(INT32_MAX)) continue;
    // A duplicated name keeps its first entry.
    index->entries.emplace(std::string(name), Entry{zip_uint64_t(i), int32_t(st.size)});
  }
  return index;
}

}  // namespace

int32_t SetupAssetManager(const char* packagePath) {
  zip_t* zip = nullptr;
  auto index = buildIndex(packagePath, zip);
  bool ok = index->readable;
  // The set-up thread reads through the handle that built the index: no second open of the package.
  if (zip) threadHandle().adopt(*index, zip);
  Registry& r = registry();
  std::lock_guard lock(r.setupMutex);
  r.current.store(index.get(), std::memory_order_release);
  r.built.push_back(std::move(index));
  return ok ? 0 : -1;
}

int32_t existsAsset(const char* entry) {
  const Index* index = registry().current.load(std::memory_order_acquire);
  return index && index->find(entry) ? 1 : 0;
}

int32_t getAssetLength(const char* entry) {
  const Index* index = registry().current.load(std::memory_order_acquire);
  const Entry* e = index ? index->find(entry) : nullptr;
  return e ? e->size : -1;
}

int32_t loadAsset(const char* entry, uint8_t* dest, int32_t count) {
  const Index* index = registry().current.load(std::memory_order_acquire);
  const Entry* e = index ? index->find(entry) : nullptr;
  if (!e || count < 0 || (count > 0 && !dest)) return -1;
  int32_t wanted = count < e->size ? count : e->size;
  if (wanted == 0) return 0;

  zip_t* zip = threadHandle().open(*index);
  if (!zip) return -1;
  zip_file_t* file = zip_fopen_index(zip, e->index, 0);
  if (!file) return -1;
  int32_t done = 0;
  while (done < wanted) {
    zip_int64_t n = zip_fread(file, dest + done, zip_uint64_t(wanted - done));
    if (n <= 0) break;
    done += int32_t(n);
  }
  zip_fclose(file);
  return done == wanted ? done : -1;
}

}  // namespace reader
