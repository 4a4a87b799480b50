// Writes every engine log message as lines "<level letter> <message>" to standard output and, when
// asked, to a log file; a message of several lines continues on lines indented by two blanks.
// Lines are buffered and written when the frame loop flushes (once per frame), when the printer
// ends, before a forced exit and when the process crashes, so nothing logged is lost. A file that
// cannot be written (a full disk) is given up at the first failure, which failure() names.
// Any thread may log; the frame loop flushes on the main thread. A frame that logs more than a
// megabyte hands the full buffers to a writer thread (started then), so that the game runs on
// while they are written; the frame's own flush waits for that write and does the rest.
// The thread that makes the printer (the game's) writes its one-line messages without the lock,
// into pending lines that every holder of the lock takes over first (see add).
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/engine/Log.h"
#include "player/LogBuffer.h"
#include "player/PendingLines.h"
#include "player/SpinLock.h"

class LogPrinter {
 public:
  struct Settings {
    std::string file;  // empty: standard output only
    engine::LogLevel level = engine::LogLevel::Debug;  // the least level printed; the file keeps all
    bool time = false;  // prefix the seconds since start-up
    bool append = false;  // add to the file instead of starting it afresh
    int console = 1;  // the descriptor of the console lines: standard output, or 2 when it is not the log's
  };
  explicit LogPrinter(Settings settings);
  ~LogPrinter();
  LogPrinter(const LogPrinter&) = delete;
  LogPrinter& operator=(const LogPrinter&) = delete;
  bool ok() const { return settings_.file.empty() || fd_ >= 0; }

  void flush();
  // Writes what is buffered for a process about to end; any thread (see StopSignals).
  void writeBeforeForcedExit();
  // Why the log file could not be opened or stopped being written ("cannot write log file F:
  // reason"), or "".
  std::string failure() const;
  // The owner thread's lines that went without the lock: a print flood that stops counting here has
  // lost its quick path.
  size_t quickLines() const { return quickLines_; }

  // Appends the message's lines to out: its level letter and a blank first, every further line
  // (the stack trace's too) indented by two blanks.
  static void format(LogBuffer& out, engine::LogLevel level, std::string_view message, std::string_view stack = {});

 private:
  void add(engine::LogLevel level, std::string_view message, std::string_view stack);
  bool addQuick(engine::LogLevel level, bool printed, std::string_view stamp, std::string_view message);
  bool takePending();
  void handOverToWriter();
  void writeWhenHandedOver();
  void writeFrom(int fd, std::string_view data, std::atomic<size_t>& written, bool gated);
  void writeAll(int fd, std::string_view data);
  void writeAllOf(int fd, const LogBuffer& data, const PendingLines& pending);
  bool enterWrite(bool gated);
  void leaveWrite(bool gated);
  static void flushOnSignal(int signal);

  Settings settings_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  int fd_ = -1;
  std::atomic<bool> truncate_{false};  // the old content of the file is still to be dropped
  int token_ = 0;
  SpinLock filling_;  // over the two buffers being filled, taking pending lines and handOverAsked_
  LogBuffer out_;   // for standard output
  LogBuffer file_;  // for the log file
  // The owner's lines not yet in out_ and file_. Quick path rule: a one-line message of the owner
  // goes here without the lock; everyone who takes the lock takes these first, so no line overtakes
  // one logged before it. quickLines() counts them; a test fails when they stop coming this way.
  const std::thread::id owner_ = std::this_thread::get_id();
  PendingLines outPending_, filePending_;
  size_t quickLines_ = 0;  // owner only
  // A flush swaps the buffers with these and writes them; both keep their memory from flush to
  // flush. One flush at a time, so that chunks reach the file in order; the counts of bytes
  // written let a stopping signal finish a flush it interrupted.
  std::mutex flushing_;
  LogBuffer outWriting_, fileWriting_;
  std::atomic<size_t> outWritten_{0}, fileWritten_{0};
  bool handOverAsked_ = false;  // a buffer has passed the hand-over size since the last flush
  // The writer thread flushes when asked.
  std::mutex writer_;  // over the thread and the two flags
  std::thread writerThread_;
  std::condition_variable wake_;
  bool writerWanted_ = false, stopWriter_ = false;
  // A stopping signal halts flushes, gated writes and new lines, and waits while a write is inside
  // the system call or pending lines are being taken (on up to two threads at once).
  std::atomic<bool> halted_{false};
  std::atomic<int> inWrite_{0};
  std::atomic<int> fileError_{0};  // the errno that ended writes to the file
};
