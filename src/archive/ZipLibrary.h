// libzip, opened with the first script archive or package written instead of at start-up: it brings
// libcrypto and libbz2 along, and a game that reads only its package needs none of them (the package
// reader is our own over zlib). The functions the archive reader and `luahost pack` call, resolved once.
#pragma once
#include <zip.h>

#include "platform/engine/LibraryFunctions.h"

#define LUAHOST_ZIP_FUNCTIONS(F)                                                                          \
  F(zip_close) F(zip_discard) F(zip_error_code_zip) F(zip_error_fini) F(zip_error_init)                  \
  F(zip_error_init_with_code) F(zip_error_strerror) F(zip_fclose) F(zip_file_add) F(zip_file_get_error) \
  F(zip_file_strerror) F(zip_fopen_index) F(zip_fread) F(zip_get_name) F(zip_get_num_entries)           \
  F(zip_name_locate) F(zip_open) F(zip_open_from_source) F(zip_set_default_password)                    \
  F(zip_set_file_compression) F(zip_source_buffer_create) F(zip_source_file) F(zip_source_free)         \
  F(zip_source_zip) F(zip_stat_index) F(zip_strerror)
LUAHOST_LIBRARY_FUNCTIONS(ZipLibrary, LUAHOST_ZIP_FUNCTIONS)

// The library, for call sites that read like libzip's own (libzip().zip_open(...)).
inline const ZipLibrary& libzip() { return ZipLibrary::get(); }
