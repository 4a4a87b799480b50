// One download of WebDownload's current request on libcurl: the HEAD length probe, the GET (with a
// range when resuming) and its single retry, content decoding, write-through of every chunk and the
// final size check. The worker owns one job; each request runs on a fresh client handle.
//
// Threads: run() is called on the download worker only, after it has seen the request state; it reads
// the request fields and writes error, fileSize, loadedSize and totalSize of WebDownload.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/CurlLibrary.h"

class WebDownloadDecoder;

class WebDownloadJob {
 public:
  // Opens libcurl and runs its process-wide set-up, once, before the first worker starts (main
  // thread); throws engine::HostError when the library cannot be loaded.
  static void globalInit();

  WebDownloadJob();
  ~WebDownloadJob();
  WebDownloadJob(const WebDownloadJob&) = delete;
  WebDownloadJob& operator=(const WebDownloadJob&) = delete;

  // Runs the request; gives WebDownload::STATE_DONE or STATE_FAILED (with error set).
  int32_t run();

 private:
  struct Attempt {
    bool ok = false;
    bool answered = false;  // a success status arrived, so the body had begun
    std::string failure;
  };

  void download();
  int32_t probe();
  // rangeFrom -1: the whole file.
  Attempt get(int32_t rangeFrom);
  void prepare(const char* method);
  template <class Value>
  void set(CURLoption option, Value value) {
    lib_.easy_setopt(curl_, option, value);
  }
  std::string failureText(CURLcode rc) const;

  // Progress ticks: ends a transfer that has been silent for the time-out.
  static int onTick(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
  static size_t onHeader(char* data, size_t size, size_t count, void* self);
  static size_t onBody(char* data, size_t size, size_t count, void* self);
  void header(std::string_view line);
  void answered();
  void body(const uint8_t* data, size_t length);
  void writeOut(const uint8_t* data, size_t length);

  const CurlLibrary& lib_;
  CURL* curl_ = nullptr;
  char errorText_[CURL_ERROR_SIZE] = {};
  std::string method_;
  std::string url_;
  std::string savePath_;
  std::string caFile_;
  int fd_ = -1;
  bool resuming_ = false;
  bool retried_ = false;
  int32_t startPos_ = 0;
  int32_t overrun_ = 0;  // bytes of a body that went past the announced length, when one did
  // The response being received.
  std::string statusLine_;
  std::string encoding_;
  int64_t rangeStart_ = -1;  // first byte of a Content-Range answer
  bool answered_ = false;
  std::chrono::steady_clock::time_point lastActivity_;
  std::string bodyError_;  // a failure raised inside a callback, which curl only sees as an abort
  std::unique_ptr<WebDownloadDecoder> decoder_;
};
