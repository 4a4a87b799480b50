// `luahost run --dir GAME --watch`: the game runs in a child process, started afresh from its boot
// whenever a file under GAME changes, with the same data directory; a changed module other than
// the start script is sent to the running game to reload in place instead. This process only
// watches, restarts and reports. A running game is asked to quit first (its quit and destruction routines
// run), and stopped when it does not within a few seconds (a script caught in a loop).
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "player/FolderWatcher.h"
#include "player/Player.h"
#include "player/ReloadChannel.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Editors save in bursts of events: a change counts once the folder has been quiet this long.
constexpr milliseconds QUIET{150};
constexpr milliseconds LONGEST_BURST{2000};
constexpr milliseconds QUIT_GRACE{3000};  // for the game's own quit, before it is stopped
constexpr milliseconds TERM_GRACE{2000};  // after SIGTERM, before SIGKILL

volatile std::sig_atomic_t quitAsked = 0;
void askQuit(int) { quitAsked = 1; }

// A line of the watcher in the log's own form, on standard output and in the --log file.
void say(const RunOptions& options, const std::string& message) {
  std::string line = "I [watch] " + message + "\n";
  std::fflush(stdout);
  if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) {}
  if (options.log.empty()) return;
  int fd = ::open(options.log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (::write(fd, line.data(), line.size()) < 0) {}
  ::close(fd);
}

std::string describe(const std::vector<std::string>& changed) {
  constexpr size_t NAMED = 3;
  std::string text;
  for (size_t i = 0; i < changed.size() && i < NAMED; ++i) {
    if (changed[i].empty()) return "many files";
    text += (i ? ", " : "") + changed[i];
  }
  if (changed.size() > NAMED) text += " and " + std::to_string(changed.size() - NAMED) + " more";
  return text;
}

std::string ending(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  return "stopped by signal " + std::to_string(WTERMSIG(status));
}

// What the run itself writes below the game folder (its data directory, log file and pictures),
// relative to the folder: changes there are the game's own, not the developer's.
std::vector<std::string> ownFiles(const RunOptions& options) {
  std::vector<std::string> paths = {options.data};
  if (!options.log.empty()) paths.push_back(options.log);
  for (const auto& shot : options.screenshots) paths.push_back(shot.file);
  const fs::path root = fs::weakly_canonical(options.dir);
  std::vector<std::string> inside;
  for (const std::string& path : paths) {
    std::string relative = fs::weakly_canonical(path).lexically_relative(root).string();
    if (!relative.empty() && relative != "." && relative.rfind("..", 0) != 0) inside.push_back(relative);
  }
  return inside;
}

class Watch {
 public:
  explicit Watch(const RunOptions& options) : options_(options), watcher_(options.dir, ownFiles(options)) {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &oldMask_);
    signals_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signals_ < 0) {
      sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
      throw std::runtime_error("cannot watch " + options.dir + ": no signal descriptor");
    }
  }
  ~Watch() {
    stopGame();
    ::close(signals_);
    sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  int run() {
    startGame(false);
    for (;;) {
      pollfd fds[] = {{watcher_.fd(), POLLIN, 0}, {signals_, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents & POLLIN)
        if (std::optional<int> status = takeSignals()) return *status;
      if (!(fds[0].revents & POLLIN)) continue;
      std::vector<std::string> changed;
      if (!collectBurst(changed)) {
        stopGame();
        std::fprintf(stderr, "luahost: the game folder is gone: %s\n", options_.dir.c_str());
        return 1;
      }
      if (changed.empty()) continue;
      if (game_ > 0 && reloadable(changed) && channel_->send(changed)) {
        say(options_, describe(changed) + " changed: reloading in place");
        continue;
      }
      stopGame();
      say(options_, describe(changed) + " changed: restarting the game");
      startGame(true);
    }
  }

 private:
  void startGame(bool restart) {
    std::fflush(nullptr);
    channel_.emplace(ReloadChannel::make());
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("cannot start the game: fork failed");
    if (pid > 0) {
      channel_->keepWatcherEnd();
      game_ = pid;
      return;
    }
    channel_->keepGameEnd();
    ::close(watcher_.fd());
    ::close(signals_);
    sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // the game does not outlive its watcher
    if (getppid() != parent) std::_Exit(1);
    // Ctrl-C reaches the watcher alone, which lets the game quit in its own way.
    setpgid(0, 0);
    std::signal(SIGUSR1, askQuit);
    game_ = -1;
    RunOptions child = options_;
    child.stop = &quitAsked;
    child.reloads = &*channel_;
    child.appendLog = restart;
    try {
      std::exit(leaveAfterRun(runGame(child)));
    } catch (const std::exception& e) {
      // Never back into the watcher's own loop.
      std::fprintf(stderr, "luahost: %s\n", e.what());
      std::_Exit(1);
    }
  }

  // Waits for the game to end within `grace`; its wait status, or none.
  std::optional<int> reap(milliseconds grace) {
    const auto until = Clock::now() + grace;
    for (;;) {
      int status = 0;
      pid_t done = waitpid(game_, &status, WNOHANG);
      if (done == game_ || (done < 0 && errno != EINTR)) {
        game_ = -1;
        return status;
      }
      if (Clock::now() >= until) return std::nullopt;
      std::this_thread::sleep_for(milliseconds(10));
    }
  }

  // Script files other than the start script, in package mode, run again in the game; anything
  // else (cfg, pictures, lua.zip, a file outside assets/) needs a fresh start.
  bool reloadable(const std::vector<std::string>& changed) const {
    if (options_.hasZip) return false;
    for (const std::string& path : changed) {
      const fs::path p(path);
      if (path.empty() || path.find('\n') != std::string::npos || path.rfind("assets/", 0) != 0) return false;
      if (p.extension() != ".lua" || p.filename() == "Main.lua") return false;
    }
    return true;
  }

  void stopGame() {
    channel_.reset();
    if (game_ < 0) return;
    for (auto [signal, grace] : {std::pair{SIGUSR1, QUIT_GRACE}, {SIGTERM, TERM_GRACE}, {SIGKILL, milliseconds(60000)}}) {
      kill(game_, signal);
      if (reap(grace)) return;
    }
  }

  // Handles the signals waiting; the watcher's exit status when one ends the watch.
  std::optional<int> takeSignals() {
    signalfd_siginfo info;
    while (::read(signals_, &info, sizeof info) == sizeof info) {
      int signal = int(info.ssi_signo);
      if (signal != SIGCHLD) {
        stopGame();
        return 128 + signal;
      }
      if (game_ < 0) continue;
      std::optional<int> status = reap(milliseconds(0));
      if (!status) continue;
      // The game could not start at all (bad settings, an unusable data directory): no change under
      // the folder mends that.
      if (WIFEXITED(*status) && (WEXITSTATUS(*status) == 1 || WEXITSTATUS(*status) == 2)) return WEXITSTATUS(*status);
      say(options_, "the game ended (" + ending(*status) + "): waiting for a change under " + options_.dir);
    }
    return std::nullopt;
  }

  // Takes changes until the folder has been quiet for a while; false once the folder is gone.
  bool collectBurst(std::vector<std::string>& changed) {
    const auto until = Clock::now() + LONGEST_BURST;
    for (;;) {
      if (!watcher_.collect(changed)) return false;
      pollfd fd{watcher_.fd(), POLLIN, 0};
      if (Clock::now() >= until || ::poll(&fd, 1, int(QUIET.count())) <= 0) return true;
    }
  }

  const RunOptions& options_;
  FolderWatcher watcher_;
  int signals_ = -1;
  sigset_t oldMask_;
  pid_t game_ = -1;
  std::optional<ReloadChannel> channel_;  // to the running game
};

}  // namespace

int watchGame(const RunOptions& options) {
  if (std::string missing = missingGame(options); !missing.empty()) {
    std::fprintf(stderr, "luahost: %s\n", missing.c_str());
    return 1;
  }
  try {
    Watch watch(options);
    return watch.run();
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "luahost: %s\n", e.what());
    return 1;
  }
}
