// A game folder laid out like a package: the entry "assets/cfg" is the file FOLDER/assets/cfg. Calls
// look at the folder as it is now, so edits show at once. A name that could leave the folder
// (absolute, "..", empty parts) names nothing.
#pragma once
#include "platform/source/PackageSource.h"

namespace source {

class FolderSource : public PackageSource {
 public:
  explicit FolderSource(std::string root);
  const std::string& path() const override { return root_; }
  std::optional<EntryInfo> find(std::string_view name) const override;
  std::unique_ptr<EntryStream> openEntry(std::string_view name) const override;

  // True when every part of the '/'-separated name is a plain name (not "", "." or "..").
  static bool staysInside(std::string_view name);

 private:
  std::string root_;
  uint64_t id_;  // tells this source's files apart from another's in a thread's open file
};

}  // namespace source
