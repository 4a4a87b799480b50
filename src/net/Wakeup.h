// Wakeup: an eventfd that any thread signals and one sleeping thread polls beside its socket, so a
// thread that waits for work sleeps in the kernel instead of waking on a timer.
//
// Threads: signal() from any thread; fd() and drain() by the one thread that sleeps on it.
#pragma once

class Wakeup {
 public:
  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  // Makes the sleeper's next poll return at once (signals before it polls are kept, not lost).
  void signal() const;
  // Clears the signals seen so far; done right after the poll, before the sleeper looks at its work.
  void drain() const;
  int fd() const { return fd_; }

 private:
  int fd_;
};
