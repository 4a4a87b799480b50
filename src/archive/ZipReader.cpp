/*
 * Opens zip archives through libzip and hands out their entries as chunked reads. Three factories
 * obtain a libzip handle, set the password and wrap it in a ZipReader, which owns that handle and,
 * for an archive inside a package, the package's handle too. An Entry from open has its own file
 * handle but borrows the archive, so it must be gone before the reader is closed. Failed libzip
 * calls become HostError, except where fromPackageEntry returns none.
 */
#include "archive/ZipReader.h"

#include "archive/ZipLibrary.h"

#include <utility>

#include "platform/engine/HostError.h"
#include "platform/source/PackageSource.h"

namespace {

using engine::HostError;

// Uses up the error: the text belongs to it, so it is copied out before zip_error_fini frees it.
std::string errorText(zip_error_t& error) {
  std::string text = libzip().zip_error_strerror(&error);
  libzip().zip_error_fini(&error);
  return text;
}

// Takes charge of the archive on failure: it is discarded here before the throw, after its error
// text is copied, so callers must not discard it again.
zip_t* withPassword(zip_t* archive, const std::string& password) {
  if (!password.empty() && libzip().zip_set_default_password(archive, password.c_str()) != 0) {
    std::string text = libzip().zip_strerror(archive);
    libzip().zip_discard(archive);
    throw HostError("cannot set the zip password: " + text);
  }
  return archive;
}

}  // namespace

ZipReader ZipReader::fromBuffer(const engine::ByteBuffer& bytes, const std::string& password) {
  zip_error_t error;
  libzip().zip_error_init(&error);
  // The 0 tells libzip not to free the buffer, which stays the caller's.
  zip_source_t* source = libzip().zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (!source) throw HostError("cannot read the zip archive in memory: " + errorText(error));
  zip_t* archive = libzip().zip_open_from_source(source, ZIP_RDONLY, &error);
  if (!archive) {
    // Opening takes over the source only on success, so it is freed here and nowhere on the normal
    // path.
    libzip().zip_source_free(source);
    throw HostError("cannot open the zip archive in memory: " + errorText(error));
  }
  libzip().zip_error_fini(&error);
  return ZipReader(withPassword(archive, password), "zip archive in memory", !password.empty());
}

ZipReader ZipReader::fromFile(const std::string& path, const std::string& password) {
  int code = 0;
  zip_t* archive = libzip().zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!archive) {
    zip_error_t error;
    libzip().zip_error_init_with_code(&error, code);
    throw HostError("cannot open zip archive " + path + ": " + errorText(error));
  }
  return ZipReader(withPassword(archive, password), "zip archive " + path, !password.empty());
}

std::optional<ZipReader> ZipReader::fromPackageEntry(const std::string& package, const std::string& entry,
                                                     const std::string& password) {
  // An entry that is a file of its own opens like any archive, so a failure there throws instead
  // of returning none.
  if (auto file = source::PackageSource::entryFile(package, entry)) return fromFile(*file, password);
  zip_t* outer = libzip().zip_open(package.c_str(), ZIP_RDONLY, nullptr);
  if (!outer) return std::nullopt;
  const zip_int64_t index = libzip().zip_name_locate(outer, entry.c_str(), 0);
  zip_stat_t st;
  // Only a stored entry can be read at any offset, as the archive's directory needs.
  if (index < 0 || libzip().zip_stat_index(outer, static_cast<zip_uint64_t>(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_COMP_METHOD) ||
      st.comp_method != ZIP_CM_STORE) {
    libzip().zip_discard(outer);
    return std::nullopt;
  }
  // Start 0 and length -1 cover the whole entry. The source goes on reading through outer, which
  // must therefore stay open as long as the inner archive.
  zip_source_t* source = libzip().zip_source_zip(outer, outer, static_cast<zip_uint64_t>(index), 0, 0, -1);
  zip_error_t error;
  libzip().zip_error_init(&error);
  zip_t* archive = source ? libzip().zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
  libzip().zip_error_fini(&error);
  if (!archive) {
    if (source) libzip().zip_source_free(source);
    libzip().zip_discard(outer);
    return std::nullopt;
  }
  try {
    // Only the inner archive gets the password. If that fails, withPassword has already discarded
    // it, leaving just outer to the handler.
    withPassword(archive, password);
  } catch (...) {
    libzip().zip_discard(outer);
    throw;
  }
  return ZipReader(archive, "zip archive " + entry + " in " + package, !password.empty(), outer);
}

// The handles are taken and nulled in the source object, so its destructor has nothing left to
// discard.
ZipReader::ZipReader(ZipReader&& other) noexcept
    : archive_(std::exchange(other.archive_, nullptr)),
      package_(std::exchange(other.package_, nullptr)),
      source_(std::move(other.source_)),
      password_(other.password_) {}

ZipReader& ZipReader::operator=(ZipReader&& other) noexcept {
  if (this != &other) {
    // Releases the handles held so far before they are overwritten; the self-test above keeps an
    // object from closing what it is about to take.
    close();
    archive_ = std::exchange(other.archive_, nullptr);
    package_ = std::exchange(other.package_, nullptr);
    source_ = std::move(other.source_);
    password_ = other.password_;
  }
  return *this;
}

ZipReader::~ZipReader() { close(); }

void ZipReader::close() {
  // The archive goes first because it may read through the package. Discarding writes nothing
  // back, and the nulled pointers make a second close, such as the destructor's, do nothing.
  if (archive_) libzip().zip_discard(archive_);
  if (package_) libzip().zip_discard(package_);
  archive_ = nullptr;
  package_ = nullptr;
}

int64_t ZipReader::entryCount() const {
  if (!archive_) throw HostError(source_ + " is closed");
  return libzip().zip_get_num_entries(archive_, 0);
}

std::string ZipReader::entryName(int64_t index) const {
  if (!archive_) throw HostError(source_ + " is closed");
  // A negative index becomes a huge unsigned one, -1 turning into 2^64 - 1; libzip finds no such
  // entry and returns null, which raises the error below.
  const char* name = libzip().zip_get_name(archive_, static_cast<zip_uint64_t>(index), 0);
  if (!name) throw HostError("cannot read entry " + std::to_string(index) + " of " + source_ + ": " + libzip().zip_strerror(archive_));
  return name;
}

ZipReader::Entry ZipReader::open(int64_t index) const {
  // Also rejects a closed reader, since entryName checks archive_ before it is used here.
  std::string name = entryName(index);
  zip_file_t* file = libzip().zip_fopen_index(archive_, static_cast<zip_uint64_t>(index), 0);
  if (!file) throw HostError("cannot open zip entry " + name + ": " + libzip().zip_strerror(archive_));
  return Entry(file, std::move(name), password_);
}

ZipReader::Entry::Entry(Entry&& other) noexcept
    : file_(std::exchange(other.file_, nullptr)), name_(std::move(other.name_)), password_(other.password_) {}

ZipReader::Entry::~Entry() {
  if (file_) libzip().zip_fclose(file_);
}

size_t ZipReader::Entry::read(uint8_t* out, size_t size) {
  zip_int64_t n = libzip().zip_fread(file_, out, size);
  if (n < 0) {
    // Traditional encryption checks a password by one byte only: a wrong one that passes shows
    // only as a CRC error at the end.
    bool crc = libzip().zip_error_code_zip(libzip().zip_file_get_error(file_)) == ZIP_ER_CRC;
    // The hint needs both a CRC failure and a password; otherwise libzip's text stands alone.
    // Earlier chunks have already been handed out by then, so a caller may have written part of
    // the entry.
    throw HostError("cannot read zip entry " + name_ + ": " + libzip().zip_file_strerror(file_) +
                    (crc && password_ ? " (wrong password or damaged data)" : ""));
  }
  return static_cast<size_t>(n);
}
