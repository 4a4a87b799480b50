#include "platform/reader/PackageReader.h"

#include <atomic>
#include <optional>
#include <climits>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/source/PackageSource.h"

namespace reader {
namespace {

using source::PackageSource;

// Deliberately never destroyed: worker threads may still read during process exit.
struct Registry {
  std::atomic<const PackageSource*> current{nullptr};
  std::mutex setupMutex;                                // set-up only, never on the read path
  std::vector<std::shared_ptr<PackageSource>> opened;  // keeps every published source alive
};
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

// The entry's length when the current package has it and it fits the reader's lengths.
std::optional<int32_t> lengthOf(const PackageSource* package, const char* entry) {
  if (!package || !entry) return std::nullopt;
  auto info = package->find(entry);
  if (!info || info->size > INT32_MAX) return std::nullopt;
  return int32_t(info->size);
}

}  // namespace

int32_t SetupAssetManager(const char* packagePath) {
  std::shared_ptr<PackageSource> package;
  try {
    if (packagePath) package = PackageSource::open(packagePath);
  } catch (const source::SourceError&) {
    package = nullptr;
  }
  Registry& r = registry();
  std::lock_guard lock(r.setupMutex);
  r.current.store(package.get(), std::memory_order_release);
  if (package) r.opened.push_back(package);
  return package ? 0 : -1;
}

int32_t existsAsset(const char* entry) {
  return lengthOf(registry().current.load(std::memory_order_acquire), entry) ? 1 : 0;
}

int32_t getAssetLength(const char* entry) {
  return lengthOf(registry().current.load(std::memory_order_acquire), entry).value_or(-1);
}

int32_t loadAsset(const char* entry, uint8_t* dest, int32_t count) {
  const PackageSource* package = registry().current.load(std::memory_order_acquire);
  std::optional<int32_t> length = lengthOf(package, entry);
  if (!length || count < 0 || (count > 0 && !dest)) return -1;
  int32_t wanted = count < *length ? count : *length;
  if (wanted == 0) return 0;
  try {
    size_t done = package->openEntry(entry)->read(dest, size_t(wanted));
    return done == size_t(wanted) ? wanted : -1;
  } catch (const source::SourceError&) {
    return -1;
  }
}

}  // namespace reader
