// Zip unpacking as frame-stepped tasks with progress (the boot unpacks the script archive with it),
// synchronous unpacking of an in-memory archive, and the LZMA file tools (4 MiB dictionary, 32 fast
// bytes, marker 5D 00 00 40 00). The tasks run on the main thread, stepped by the engine's frame loop;
// every callback is invoked there.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "platform/engine/Bytes.h"
#include "platform/engine/Task.h"

class LZMA {
 public:
  using Completion = std::function<void(bool success, const std::string& error)>;
  using Progress = std::function<void(const std::string& entryName, int current, int total)>;

  // Unpacks the archive at a URL that the engine's URL loader reads; waits for the end of the frame
  // before every 50th named entry and reports progress at those entries only.
  // An entry named writtenLast is written beside its place in its turn and moved there only once every
  // other entry is written: a marker of a complete unpack that a killed unpack never leaves behind.
  static engine::Task unzip(std::string zipFilePath, std::string saveDir, std::string password, Completion callback,
                            Progress progressCallback, std::string writtenLast = {});
  // Unpacks a local archive file; waits before every 25th named entry and reports every file.
  static engine::Task unzipFile(std::string zipFilePath, std::string saveDir, std::string password,
                                Completion callback, Progress progressCallback, std::string writtenLast = {});
  // The same extraction at once on the calling thread; true when every entry was written.
  static bool SaveZip(const std::string& saveDir, const engine::ByteBuffer& zipBytes, const std::string& password);

  static void CompressFileLZMA(const std::string& inFile, const std::string& outFile);
  static void DecompressFileLZMA(const std::string& inFile, const std::string& outFile);
  // Without the file-tool marker the input comes back as it is.
  static engine::Bytes DecompressBytes(const engine::Bytes& bytes);
  static std::string DecompressString(const engine::Bytes& bytes);
  static bool isCompress(const engine::Bytes& bytes);
  static bool isCompress(const std::string& inFile);

 private:
  struct Rules;
  static engine::Task unpack(Rules rules, std::string zipFilePath, std::string saveDir, std::string password,
                             Completion callback, Progress progressCallback);
};
