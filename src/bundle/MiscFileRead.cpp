// The file-read job: one whole file into the start of the shared buffer.
#include <filesystem>
#include <fstream>
#include <limits>

#include "bundle/Misc.h"
#include "platform/engine/HostError.h"

void Misc::fileRead() {
  bytes.reset();
  std::error_code failed;
  if (!std::filesystem::is_regular_file(*path, failed)) throw engine::HostError("not File.Exists");
  std::ifstream in(*path, std::ios::binary | std::ios::ate);
  if (!in) throw engine::HostError("Misc: cannot open " + *path);
  std::streamoff length = in.tellg();
  if (length < 0 || length > std::numeric_limits<int32_t>::max())
    throw engine::HostError("Misc: " + *path + " is too large to read into the shared buffer");
  // A pinned buffer may be reused: its address stays the same.
  if (!buffer)
    buffer = engine::makeBytes(std::max<int64_t>(length, MAX_BUFF_SIZE));
  else if (int64_t(buffer->size()) < length)
    buffer = engine::makeBytes(length);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(buffer->data()), length);
  if (in.gcount() != length) throw engine::HostError("Misc: " + *path + " changed while it was read");
  fileSize = int32_t(length);
  bytes = buffer;
}
