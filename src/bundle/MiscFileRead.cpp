// The file-read job: one whole file into the start of the shared buffer.
#include <algorithm>
#include <limits>

#include "bundle/Misc.h"
#include "platform/engine/HostError.h"
#include "platform/engine/WholeFile.h"

void Misc::fileRead() {
  bytes.reset();
  engine::WholeFile file(*path);
  using Status = engine::WholeFile::Status;
  if (file.status() == Status::ABSENT || file.status() == Status::NOT_A_FILE) throw engine::HostError("not File.Exists");
  if (!file.open()) throw engine::HostError("Misc: cannot open " + *path);
  const uint64_t length = file.length();
  if (length > uint64_t(std::numeric_limits<int32_t>::max()))
    throw engine::HostError("Misc: " + *path + " is too large to read into the shared buffer");
  // A pinned buffer may be reused: its address stays the same.
  if (!buffer)
    buffer = engine::makeBytes(std::max<uint64_t>(length, MAX_BUFF_SIZE));
  else if (buffer->size() < length)
    buffer = engine::makeBytes(length);
  if (!file.readInto(buffer->data())) throw engine::HostError("Misc: " + *path + " changed while it was read");
  fileSize = int32_t(length);
  bytes = buffer;
}
