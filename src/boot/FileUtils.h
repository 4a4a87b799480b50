// Whole-file and directory operations for the boot sequence and the scripts: text and byte reads and
// writes, appending, copying, listing with wildcards, deleting trees, size and modification time, an
// MD5 text digest, and shortcuts onto the script loader's search list. Paths are used as given.
// Stateless; failures are thrown as engine::HostError naming the path, except where noted.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Bytes.h"

class FileUtils {
 public:
  // Every file directly in the directory path.
  static std::vector<std::string> getFiles(const std::string& path);
  // Every file in path or below it whose name matches searchPattern ("*" any run, "?" one character).
  static std::vector<std::string> getFiles(const std::string& path, const std::string& searchPattern);
  static void copy(const std::string& srcPath, const std::string& destPath);
  static bool exists(const std::string& path);      // a directory
  static bool fileExists(const std::string& path);  // a file
  static void AddSearchPath(const std::string& fullPath);
  static void RemoveSeachPath(const std::string& fullPath);
  static void createDir(const std::string& dirPath);
  // The file as UTF-8 text (a byte-order mark decides the encoding); none on any failure.
  static std::optional<std::string> read(const std::string& filename);
  static void create(const std::string& filePath, const std::string& content);
  static void create(const std::string& filePath, const engine::Bytes& content);
  // `delete` to scripts; deletes the file when it exists.
  static void delete_(const std::string& filePath);
  // Failures of the append itself are logged, not thrown.
  static void writeAppend(const std::string& filePath, const std::string& content);
  static int32_t getSize(const std::string& filePath);  // low 32 bits of the length
  static std::string getLastWriteTime(const std::string& filePath);  // Unix seconds, rounded half to even
  static std::string bytesToString(const engine::Bytes& bytes);
  static std::string Md5Sum(const std::string& input);
  // Deletes target and everything below it, read-only entries too; stops at the first failure.
  static void DeleteDirectory(const std::string& target);

  // Whether name matches the wildcard pattern, character by character.
  static bool matchesWildcard(const std::string& name, const std::string& pattern);
};
