// Reading a file of the file system whole: the one way the host does it. Opening tells a file that is
// not there ("absent") from one that is there but cannot be read ("unreadable": no access, a read
// error) and from something that is no plain file (a directory, a device), so that each caller keeps
// its own answer to each. A read takes the length the file had when it was opened.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/engine/Bytes.h"

namespace engine {

class WholeFile {
 public:
  enum class Status {
    OPEN,        // open, `length()` bytes to read
    ABSENT,      // no such file (or a directory on its path is missing)
    NOT_A_FILE,  // a directory or another kind of file that is not plain data
    UNREADABLE,  // it is there but cannot be opened or read
  };

  explicit WholeFile(const std::string& path);
  ~WholeFile();
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;

  Status status() const { return status_; }
  bool open() const { return status_ == Status::OPEN; }
  uint64_t length() const { return length_; }
  // The system's text for why the file is absent or unreadable.
  std::string reason() const;

  // Reads the file's `length()` bytes into `into`; false (UNREADABLE, with its reason) when a read
  // fails or the file ended early.
  bool readInto(uint8_t* into);
  // The whole content in a buffer of its own, read on to the end (a file may grow, and some report
  // no length); false when a read fails or the content passes `limit` bytes.
  bool readAll(ByteBuffer& out, uint64_t limit);
  // True once readAll stopped at the limit.
  bool tooLarge() const { return tooLarge_; }

 private:
  int fd_ = -1;
  Status status_ = Status::ABSENT;
  int error_ = 0;
  uint64_t length_ = 0;
  bool tooLarge_ = false;
};

}  // namespace engine
