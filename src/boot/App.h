// Names of the host's own files. Only VERSION_NUM_FILE is read; the others are kept for the scripts'
// benefit and for parity with other platforms' builds.
#pragma once

struct App {
  static constexpr const char* PLATFORM = "android";
  static constexpr const char* VERSION_NUM_FILE = "cfg";
  static constexpr const char* VERSION_FILE = "version.txt";
  static constexpr const char* LOADED_FILES_BAK = "loadedfiles.bak";
  static constexpr const char* RESOURCES_DIR = "_Resources";
};
