// libcurl, opened on the first download instead of at start-up: with it come some thirty TLS,
// directory and Kerberos libraries and their initialisers, which a game that downloads nothing
// should not pay for. The functions the downloader calls, resolved once.
#pragma once
#include <curl/curl.h>

struct CurlLibrary {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_version_info) version_info;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;

  // Opens the library and runs its process-wide set-up the first time; throws engine::HostError
  // naming the library when it cannot be opened (a later call tries again).
  static const CurlLibrary& get();
};
