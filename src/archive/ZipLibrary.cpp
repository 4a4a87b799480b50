#include "archive/ZipLibrary.h"

#include "platform/engine/SharedLibrary.h"

namespace {

ZipLibrary load() {
  const engine::SharedLibrary library("libzip.so.4", "zip archive");
  ZipLibrary lib{};
  library.take(lib.close, "zip_close");
  library.take(lib.discard, "zip_discard");
  library.take(lib.error_code_zip, "zip_error_code_zip");
  library.take(lib.error_fini, "zip_error_fini");
  library.take(lib.error_init, "zip_error_init");
  library.take(lib.error_init_with_code, "zip_error_init_with_code");
  library.take(lib.error_strerror, "zip_error_strerror");
  library.take(lib.fclose, "zip_fclose");
  library.take(lib.file_add, "zip_file_add");
  library.take(lib.file_get_error, "zip_file_get_error");
  library.take(lib.file_strerror, "zip_file_strerror");
  library.take(lib.fopen_index, "zip_fopen_index");
  library.take(lib.fread, "zip_fread");
  library.take(lib.get_name, "zip_get_name");
  library.take(lib.get_num_entries, "zip_get_num_entries");
  library.take(lib.name_locate, "zip_name_locate");
  library.take(lib.open, "zip_open");
  library.take(lib.open_from_source, "zip_open_from_source");
  library.take(lib.set_default_password, "zip_set_default_password");
  library.take(lib.set_file_compression, "zip_set_file_compression");
  library.take(lib.source_buffer_create, "zip_source_buffer_create");
  library.take(lib.source_file, "zip_source_file");
  library.take(lib.source_free, "zip_source_free");
  library.take(lib.source_zip, "zip_source_zip");
  library.take(lib.stat_index, "zip_stat_index");
  library.take(lib.strerror, "zip_strerror");
  return lib;
}

}  // namespace

const ZipLibrary& ZipLibrary::get() {
  static const ZipLibrary lib = load();  // a throw leaves it unset, so the next call tries again
  return lib;
}
