/*
 * Mounts a size-limited tmpfs through shell commands when run as root, and records the path only
 * if mount exits with 0. That record decides whether the destructor unmounts.
 */
#include "support/SmallFileSystem.h"

#include <unistd.h>

#include <string>

#include "support/TestSupport.h"

namespace testing_support {

SmallFileSystem::SmallFileSystem(const std::filesystem::path& at, const char* size) {
  if (geteuid() != 0) return;
  std::filesystem::create_directories(at);
  if (run("mount -t tmpfs -o size=" + std::string(size) + " luahost-test " + shellQuote(at.string()) + " 2>/dev/null") == 0)
    where = at;
}

SmallFileSystem::~SmallFileSystem() {
  if (!where.empty()) run("umount " + shellQuote(where.string()));
}

}  // namespace testing_support
