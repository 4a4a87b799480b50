/*
 * Looks up the libcurl functions by name at run time and keeps the filled table in a
 * function-local static, so the first successful get does the work and later calls return the same
 * reference.
 */
#include "net/CurlLibrary.h"

#include "platform/engine/SharedLibrary.h"

namespace {

CurlLibrary open() {
  const engine::SharedLibrary library("libcurl.so.4", "HTTP client");
  CurlLibrary lib{};
  library.take(lib.global_init, "curl_global_init");
  library.take(lib.version_info, "curl_version_info");
  library.take(lib.easy_init, "curl_easy_init");
  library.take(lib.easy_cleanup, "curl_easy_cleanup");
  library.take(lib.easy_setopt, "curl_easy_setopt");
  library.take(lib.easy_perform, "curl_easy_perform");
  library.take(lib.easy_getinfo, "curl_easy_getinfo");
  library.take(lib.easy_strerror, "curl_easy_strerror");
  library.take(lib.slist_append, "curl_slist_append");
  library.take(lib.slist_free_all, "curl_slist_free_all");
  // Must follow the lookups, since it calls through a pointer they fill; libcurl wants this set-up
  // before other use.
  lib.global_init(CURL_GLOBAL_DEFAULT);
  return lib;
}

}  // namespace

const CurlLibrary& CurlLibrary::get() {
  static const CurlLibrary lib = open();  // a throw leaves it unset, so the next call tries again
  return lib;
}
