#include "net/Wakeup.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/engine/HostError.h"
#include "platform/engine/SystemError.h"

Wakeup::Wakeup() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
  if (fd_ < 0) throw engine::HostError(engine::errnoText("wake-up descriptor"));
}

Wakeup::~Wakeup() { ::close(fd_); }

void Wakeup::signal() const {
  const uint64_t one = 1;
  // EAGAIN means the counter is saturated: the sleeper is woken already.
  while (::write(fd_, &one, sizeof one) < 0 && errno == EINTR) {
  }
}

void Wakeup::drain() const {
  uint64_t count;
  while (::read(fd_, &count, sizeof count) < 0 && errno == EINTR) {
  }
}
