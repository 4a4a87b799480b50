/*
 * Turns inotify events into a list of changed paths relative to the root. The constructor puts a
 * watch on the folders of the tree, and folders_ maps each watch descriptor back to its folder, so
 * that collect can rebuild a path from an event's bare name. collect drains the queue without
 * blocking and calls watchTree again for folders that appear later; ignored and leftOut filter
 * both ways in.
 */
#include "player/FolderWatcher.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// IN_CLOSE_WRITE reports a file once its writer closes it, not at each write; IN_ONLYDIR makes the
// add fail with ENOTDIR on anything but a folder.
constexpr uint32_t EVENTS = IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                            IN_MOVE_SELF | IN_ONLYDIR;

std::string joined(const std::string& folder, const std::string& name) { return folder.empty() ? name : folder + "/" + name; }

void addOnce(std::vector<std::string>& changed, const std::string& path) {
  if (std::find(changed.begin(), changed.end(), path) == changed.end()) changed.push_back(path);
}

}  // namespace

FolderWatcher::FolderWatcher(std::string root, std::vector<std::string> leftOut)
    : root_(std::move(root)), leftOut_(std::move(leftOut)) {
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("cannot watch " + root_ + ": " + std::strerror(errno));
  // No destructor runs when a constructor throws, so the descriptor is closed by hand.
  try {
    watchTree("", nullptr);
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

FolderWatcher::~FolderWatcher() { ::close(fd_); }

bool FolderWatcher::ignored(const std::string& name) { return name.empty() || name[0] == '.' || name.back() == '~'; }

// Matches the path itself or what lies below it: "data" leaves out "data/save" but not "database",
// because the next character must be a slash.
bool FolderWatcher::leftOut(const std::string& path) const {
  for (const std::string& out : leftOut_)
    if (path == out || (path.size() > out.size() && path.compare(0, out.size(), out) == 0 && path[out.size()] == '/'))
      return true;
  return false;
}

// Watches the folder and the folders below it; files already inside a folder made after the watch
// began are reported in found, since their events came before the watch.
void FolderWatcher::watchTree(const std::string& relative, std::vector<std::string>* found) {
  const std::string path = relative.empty() ? root_ : root_ + "/" + relative;
  int wd = inotify_add_watch(fd_, path.c_str(), EVENTS);
  if (wd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return;  // gone again already
    std::string why = errno == ENOSPC ? "too many folders to watch (raise fs.inotify.max_user_watches)" : std::strerror(errno);
    throw std::runtime_error("cannot watch " + path + ": " + why);
  }
  // inotify returns the same descriptor for a folder already watched, so one renamed within the
  // tree gets its new path here. The watch comes before the listing: a file made in between can
  // show up in both, and addOnce keeps one.
  folders_[wd] = relative;
  std::error_code ec;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (ignored(name)) continue;
    std::string child = joined(relative, name);
    if (leftOut(child)) continue;
    if (it->is_directory(ec)) watchTree(child, found);
    else if (found) addOnce(*found, child);
  }
}

bool FolderWatcher::collect(std::vector<std::string>& changed) {
  if (changed.empty()) made_.clear();
  alignas(inotify_event) char buffer[16 * 1024];
  bool rootAlive = true;
  for (;;) {
    ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (char* at = buffer; at < buffer + n;) {
      auto* event = reinterpret_cast<inotify_event*>(at);
      at += sizeof(inotify_event) + event->len;
      // An overflow event carries descriptor -1, so it must be handled before the lookup.
      if (event->mask & IN_Q_OVERFLOW) {
        addOnce(changed, "");
        continue;
      }
      auto folder = folders_.find(event->wd);
      if (folder == folders_.end()) continue;
      if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
        if (folder->second.empty()) rootAlive = false;
        continue;
      }
      if (event->mask & IN_IGNORED) {
        folders_.erase(folder);
        continue;
      }
      std::string name = event->len ? event->name : "";
      if (ignored(name)) continue;
      std::string path = joined(folder->second, name);
      if (leftOut(path)) continue;
      // A new folder changes the game by the files in it, which are named instead.
      if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO))) {
        watchTree(path, &changed);
      } else if ((event->mask & (IN_DELETE | IN_MOVED_FROM)) && made_.erase(path)) {
        changed.erase(std::remove(changed.begin(), changed.end(), path), changed.end());
      } else {
        // Only a path not yet listed counts as made. "a.tmp" created and then deleted drops out of
        // the list, but "main.lua" deleted, created and deleted again stays, since its first
        // deletion already listed it.
        if ((event->mask & (IN_CREATE | IN_MOVED_TO)) &&
            std::find(changed.begin(), changed.end(), path) == changed.end())
          made_.insert(path);
        addOnce(changed, path);
      }
    }
  }
  std::error_code ec;
  return rootAlive && fs::is_directory(root_, ec);
}
