/*
 * Builds a game package as a zip with libzip. The assets tree goes straight into the package under
 * "assets/"; a Lua folder, when given, is first packed into a temporary archive beside the output,
 * which then becomes one entry of the package. Adding a file only registers it: libzip reads the
 * contents when the archive is closed, so source files must stay in place until then. Helpers
 * throw on failure, and the entry point turns that into a message and exit status 1.
 */
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "player/Player.h"

namespace fs = std::filesystem;

namespace {

// Discards instead of closing, so an archive abandoned by an exception is dropped without being
// written.
struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

ZipPtr openForWriting(const std::string& path) {
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) {
    zip_error_t e;
    zip_error_init_with_code(&e, error);
    std::string message = "cannot create " + path + ": " + zip_error_strerror(&e);
    zip_error_fini(&e);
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
  zip_source_t* src = zip_source_file(z, file.c_str(), 0, -1);
  // With ZIP_FL_OVERWRITE a later entry replaces an earlier one of the same name: a lua.zip at the
  // top of the assets folder gives way to the one packed from the Lua folder.
  const zip_int64_t index = src ? zip_file_add(z, entryName.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) : -1;
  if (index < 0) {
    // The archive owns the source only once zip_file_add succeeds; until then it must be freed
    // here.
    if (src) zip_source_free(src);
    throw std::runtime_error("cannot add " + file.string() + ": " + zip_strerror(z));
  }
  if (stored && zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) < 0)
    throw std::runtime_error("cannot store " + entryName + ": " + zip_strerror(z));
}

void addTree(zip_t* z, const fs::path& dir, const std::string& prefix) {
  // For example, "ui/a.png" under prefix "assets/" becomes "assets/ui/a.png"; generic_string keeps
  // the separators as forward slashes.
  for (auto& rel : filesBelow(dir)) addFile(z, prefix + rel.generic_string(), dir / rel);
}

void close(ZipPtr z, const std::string& path) {
  if (zip_close(z.get()) < 0) throw std::runtime_error("cannot write " + path + ": " + zip_strerror(z.get()));
  // A successful zip_close has already freed the handle, so the pointer must let go of it; after a
  // failed one the handle is still valid and gets discarded.
  z.release();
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
      close(std::move(lua), tmpLua.string());
      // Stored as it stands, as packaging tools keep archives: the game reads it in place.
      addFile(package.get(), "assets/lua.zip", tmpLua, true);
    }
    close(std::move(package), options.output);
    // Only now, since closing the package is what reads the temporary archive.
    if (!tmpLua.empty()) fs::remove(tmpLua);
    std::printf("packed %s\n", options.output.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "luahost: %s\n", e.what());
    return 1;
  }
}
