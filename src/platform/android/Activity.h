// Desktop stand-in of the running Android activity: what the host asks of it, starting with the path
// of the installed package file. The player sets that path once at start-up, before any system code
// asks for it; afterwards it is only read (main thread).
#pragma once
#include <string>

namespace android {

class Activity {
 public:
  // The installed package file; empty until the host sets it.
  std::string getPackageResourcePath() const;

  // Host start-up: the package file that the player was given.
  static void setPackageResourcePath(std::string path);
};

}  // namespace android
