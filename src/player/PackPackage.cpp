#include "archive/ZipLibrary.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "boot/App.h"
#include "player/Player.h"

namespace fs = std::filesystem;

namespace {

struct ZipCloser {
  void operator()(zip_t* z) const { libzip().zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

ZipPtr openForWriting(const std::string& path) {
  int error = 0;
  zip_t* z = libzip().zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) {
    zip_error_t e;
    libzip().zip_error_init_with_code(&e, error);
    std::string message = "cannot create " + path + ": " + libzip().zip_error_strerror(&e);
    libzip().zip_error_fini(&e);
    throw std::runtime_error(message);
  }
  return ZipPtr(z);
}

// Regular files below dir, as paths relative to it, sorted so that packages are reproducible.
std::vector<fs::path> filesBelow(const fs::path& dir) {
  std::vector<fs::path> files;
  for (auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), dir));
  std::sort(files.begin(), files.end());
  return files;
}

void addFile(zip_t* z, const std::string& entryName, const fs::path& file, bool stored = false) {
  zip_source_t* src = libzip().zip_source_file(z, file.c_str(), 0, -1);
  const zip_int64_t index = src ? libzip().zip_file_add(z, entryName.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
  if (index < 0) {
    if (src) libzip().zip_source_free(src);
    throw std::runtime_error("cannot add " + file.string() + ": " + libzip().zip_strerror(z));
  }
  if (stored && libzip().zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) < 0)
    throw std::runtime_error("cannot store " + entryName + ": " + libzip().zip_strerror(z));
}

std::string readAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void addTree(zip_t* z, const fs::path& dir, const std::string& prefix) {
  // For example, "ui/a.png" under prefix "assets/" becomes "assets/ui/a.png"; generic_string keeps
  // the separators as forward slashes.
  for (auto& rel : filesBelow(dir)) addFile(z, prefix + rel.generic_string(), dir / rel);
}

void close(ZipPtr z, const std::string& path) {
  if (libzip().zip_close(z.get()) < 0) throw std::runtime_error("cannot write " + path + ": " + libzip().zip_strerror(z.get()));
  z.release();
}

// Archive mode unpacks whenever the data directory's marker differs from the package's, and the
// data directory's comes out of the archive: an archive without the package's marker would be
// unpacked on every start. Returns the marker to add to the archive, or none when it has its own
// (equal) one or the package has none; throws when the two differ.
fs::path packagedMarker(const PackOptions& options) {
  const fs::path packaged = fs::path(options.assets) / App::VERSION_NUM_FILE;
  const fs::path archived = fs::path(options.lua) / App::VERSION_NUM_FILE;
  if (!fs::is_regular_file(packaged)) return {};
  if (!fs::exists(archived)) return packaged;
  if (readAll(packaged) != readAll(archived))
    throw std::runtime_error(archived.string() + " differs from " + packaged.string() +
                             ": the game would unpack its scripts on every start (make them equal, or leave " +
                             archived.string() + " out to have it copied)");
  return {};
}

}  // namespace

int packPackage(const PackOptions& options) {
  try {
    if (!fs::is_directory(options.assets)) throw std::runtime_error("assets directory not found: " + options.assets);
    if (!options.lua.empty() && !fs::is_directory(options.lua))
      throw std::runtime_error("lua directory not found: " + options.lua);
    fs::path tmpLua;
    ZipPtr package = openForWriting(options.output);
    addTree(package.get(), options.assets, "assets/");
    if (!options.lua.empty()) {
      tmpLua = fs::path(options.output).concat(".lua.zip.tmp");
      ZipPtr lua = openForWriting(tmpLua.string());
      addTree(lua.get(), options.lua, "");
      if (fs::path marker = packagedMarker(options); !marker.empty()) addFile(lua.get(), App::VERSION_NUM_FILE, marker);
      close(std::move(lua), tmpLua.string());
      // Stored as it stands, as packaging tools keep archives: the game reads it in place.
      addFile(package.get(), "assets/lua.zip", tmpLua, true);
    }
    close(std::move(package), options.output);
    if (!tmpLua.empty()) fs::remove(tmpLua);
    std::printf("packed %s\n", options.output.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "luahost: %s\n", e.what());
    return 1;
  }
}
