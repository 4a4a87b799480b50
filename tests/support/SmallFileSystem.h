// A small tmpfs of a test's own, to fill up; unmounted at the end.
#pragma once
#include <filesystem>

namespace testing_support {

struct SmallFileSystem {
  // Mounts at `at` with the tmpfs size option; `where` stays empty when this machine does not allow it
  // (not root, or no mounting in this container).
  SmallFileSystem(const std::filesystem::path& at, const char* size);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  std::filesystem::path where;
};

}  // namespace testing_support
