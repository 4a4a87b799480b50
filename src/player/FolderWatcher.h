// Watches a folder and every folder below it (also ones made later) for files written, created,
// moved or deleted, through inotify. Hidden files and folders (".git", editors' ".swp" files) and
// backup files ending in "~" are left out, and so are the paths the caller names (the game's own
// data directory and log file, when they lie inside).
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

class FolderWatcher {
 public:
  // Throws std::runtime_error naming the folder when it cannot be watched. Paths in leftOut are
  // relative to the root.
  FolderWatcher(std::string root, std::vector<std::string> leftOut);
  ~FolderWatcher();
  FolderWatcher(const FolderWatcher&) = delete;
  FolderWatcher& operator=(const FolderWatcher&) = delete;

  // Readable when changes are waiting.
  int fd() const { return fd_; }
  // Takes the waiting changes: the paths below the root that changed, each once, in the order seen.
  // "" stands for changes too many to name. Called again with the same list, it adds to it; a file
  // made and removed again meanwhile (a tool's temporary file) is left out. Returns false once the
  // root itself is gone.
  bool collect(std::vector<std::string>& changed);

 private:
  void watchTree(const std::string& relative, std::vector<std::string>* found);
  static bool ignored(const std::string& name);
  bool leftOut(const std::string& path) const;

  std::string root_;
  std::vector<std::string> leftOut_;
  int fd_ = -1;
  std::map<int, std::string> folders_;
  std::set<std::string> made_;  // files made since the list was empty  // watch descriptor → folder below the root ("" for the root)
};
