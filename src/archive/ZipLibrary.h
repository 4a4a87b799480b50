// libzip, opened with the first script archive or package written instead of at start-up: it brings
// libcrypto and libbz2 along, and a game that reads only its package needs none of them (the package
// reader is our own over zlib). The functions the archive reader and `luahost pack` call, resolved once.
#pragma once
#include <zip.h>

struct ZipLibrary {
  decltype(&::zip_close) close;
  decltype(&::zip_discard) discard;
  decltype(&::zip_error_code_zip) error_code_zip;
  decltype(&::zip_error_fini) error_fini;
  decltype(&::zip_error_init) error_init;
  decltype(&::zip_error_init_with_code) error_init_with_code;
  decltype(&::zip_error_strerror) error_strerror;
  decltype(&::zip_fclose) fclose;
  decltype(&::zip_file_add) file_add;
  decltype(&::zip_file_get_error) file_get_error;
  decltype(&::zip_file_strerror) file_strerror;
  decltype(&::zip_fopen_index) fopen_index;
  decltype(&::zip_fread) fread;
  decltype(&::zip_get_name) get_name;
  decltype(&::zip_get_num_entries) get_num_entries;
  decltype(&::zip_name_locate) name_locate;
  decltype(&::zip_open) open;
  decltype(&::zip_open_from_source) open_from_source;
  decltype(&::zip_set_default_password) set_default_password;
  decltype(&::zip_set_file_compression) set_file_compression;
  decltype(&::zip_source_buffer_create) source_buffer_create;
  decltype(&::zip_source_file) source_file;
  decltype(&::zip_source_free) source_free;
  decltype(&::zip_source_zip) source_zip;
  decltype(&::zip_stat_index) stat_index;
  decltype(&::zip_strerror) strerror;

  // Opens the library the first time; throws engine::HostError naming the library when it cannot be
  // opened (a later call tries again).
  static const ZipLibrary& get();
};

// The library, for call sites that read like libzip's own (libzip().open(...)).
inline const ZipLibrary& libzip() { return ZipLibrary::get(); }
