#include "net/CurlLibrary.h"

#include <dlfcn.h>

#include <string>

#include "platform/engine/HostError.h"

namespace {

constexpr const char* kLibrary = "libcurl.so.4";

template <class Function>
void resolve(void* handle, Function& into, const char* name) {
  void* symbol = ::dlsym(handle, name);
  if (!symbol) throw engine::HostError(std::string("cannot use the HTTP client library ") + kLibrary + ": no " + name);
  into = reinterpret_cast<Function>(symbol);
}

CurlLibrary open() {
  // Never closed: the library stays for the life of the process, as a linked one would.
  void* handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    throw engine::HostError(std::string("cannot load the HTTP client library ") + kLibrary + ": " +
                            (why ? why : "unknown error"));
  }
  CurlLibrary lib{};
  resolve(handle, lib.global_init, "curl_global_init");
  resolve(handle, lib.version_info, "curl_version_info");
  resolve(handle, lib.easy_init, "curl_easy_init");
  resolve(handle, lib.easy_cleanup, "curl_easy_cleanup");
  resolve(handle, lib.easy_setopt, "curl_easy_setopt");
  resolve(handle, lib.easy_perform, "curl_easy_perform");
  resolve(handle, lib.easy_getinfo, "curl_easy_getinfo");
  resolve(handle, lib.easy_strerror, "curl_easy_strerror");
  resolve(handle, lib.slist_append, "curl_slist_append");
  resolve(handle, lib.slist_free_all, "curl_slist_free_all");
  lib.global_init(CURL_GLOBAL_DEFAULT);
  return lib;
}

}  // namespace

const CurlLibrary& CurlLibrary::get() {
  static const CurlLibrary lib = open();  // a throw leaves it unset, so the next call tries again
  return lib;
}
