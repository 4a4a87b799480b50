/*
 * Carries out one download on the worker thread: a HEAD request for the length, then one or two
 * GET requests that write to the file. libcurl drives the transfer and calls back: header lines
 * decide whether a response is kept and where its bytes go, body chunks pass through an optional
 * decoder to the file, and ticks watch for stalls and shutdown. Callbacks turn exceptions into
 * stored text and abort the transfer, and the text later becomes the failure message. startPos_
 * ties the steps together as both write position and size so far.
 */
#include "net/WebDownloadJob.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "net/WebDownload.h"
#include "net/WebDownloadDecoder.h"
#include "platform/engine/HostError.h"
#include "platform/engine/SystemError.h"
#include "platform/engine/Log.h"

namespace fs = std::filesystem;

namespace {

// The casts to unsigned char matter: tolower is undefined for negative values, which a plain char
// above 127 can have.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

// Line ends are cut only at the back, where header lines carry them. A bare "\r\n" thus becomes
// empty, which is how header() recognises the end of a header block.
std::string trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\r' || text[e - 1] == '\n')) --e;
  return std::string(text.substr(b, e - b));
}

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The system's CA directory; an extra CA file is trusted beside it rather than instead of it.
const char* systemCaPath(const CurlLibrary& lib) {
  const curl_version_info_data* info = lib.version_info(CURLVERSION_NOW);
  if (info && info->capath) return info->capath;
  return "/etc/ssl/certs";
}

// Owns the request header list. libcurl keeps only the pointer, so the object must live until the
// transfer is over.
class HeaderList {
 public:
  explicit HeaderList(const CurlLibrary& lib) : lib_(lib) {}
  ~HeaderList() { lib_.slist_free_all(list_); }
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  void add(const std::string& header) {
    // On failure the append returns null and leaves the old list intact, so list_ is replaced only
    // after the check and the destructor can still free it.
    curl_slist* next = lib_.slist_append(list_, header.c_str());
    if (!next) throw engine::HostError("out of memory for request headers");
    list_ = next;
  }
  curl_slist* get() const { return list_; }

 private:
  const CurlLibrary& lib_;
  curl_slist* list_ = nullptr;
};

}  // namespace

// Download calls this before publishing a request, so the library is set up before a job needs it.
void WebDownloadJob::globalInit() { CurlLibrary::get(); }

WebDownloadJob::WebDownloadJob() : lib_(CurlLibrary::get()) {}

WebDownloadJob::~WebDownloadJob() {
  if (curl_) lib_.easy_cleanup(curl_);
}

// Maps the outcome to a state for the main thread. download() either sets or clears the error on
// each normal return, and an exception sets it here. The file and decoder are released on both
// paths, so the same job can run again.
int32_t WebDownloadJob::run() {
  int32_t result = WebDownload::STATE_FAILED;
  try {
    download();
    result = WebDownload::error ? WebDownload::STATE_FAILED : WebDownload::STATE_DONE;
  } catch (const std::exception& e) {
    WebDownload::error = std::string(e.what());
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  decoder_.reset();
  return result;
}

void WebDownloadJob::download() {
  url_ = WebDownload::_webPath;
  savePath_ = WebDownload::_savePath;
  caFile_ = WebDownload::caFile;
  retried_ = false;
  startPos_ = 0;
  overrun_ = 0;

  fs::path dir = fs::path(savePath_).parent_path();
  std::error_code ec;
  if (!dir.empty() && !fs::is_directory(dir, ec)) {
    fs::create_directories(dir, ec);
    if (ec) throw engine::HostError("cannot create directory " + dir.string() + ": " + ec.message());
  }

  WebDownload::fileSize = 0;
  // The probe comes before the file is opened: if HEAD fails, the exception leaves an existing
  // file untouched instead of truncated.
  WebDownload::totalSize.store(probe(), std::memory_order_relaxed);
  const int32_t totalSize = WebDownload::totalSize.load(std::memory_order_relaxed);

  resuming_ = WebDownload::_resumeBroken && fs::exists(savePath_, ec);
  if (resuming_) {
    fd_ = ::open(savePath_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd_ < 0) throw engine::HostError(engine::errnoText("cannot open " + savePath_));
    // Seeking to the end yields the size already on disk and also places later writes behind it.
    off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) throw engine::HostError(engine::errnoText("cannot seek in " + savePath_));
    if (end > INT32_MAX) throw engine::HostError(savePath_ + " is larger than 2 GiB; such files are not supported");
    startPos_ = static_cast<int32_t>(end);
  } else {
    fd_ = ::open(savePath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) throw engine::HostError(engine::errnoText("cannot create " + savePath_));
  }

  // An unknown length is -1 and never matches, as startPos_ is not negative. An announced length
  // of 0 matches a fresh file, which then stays empty without a GET.
  if (startPos_ == totalSize) {  // already complete: nothing to ask for
    WebDownload::error = std::nullopt;
    WebDownload::fileSize = totalSize;
    return;
  }

  // An existing file of 500 bytes asks for "500-"; an empty one asks for the whole body.
  Attempt first = get(resuming_ && startPos_ >= 1 ? startPos_ : -1);
  if (!first.ok && !overrun_) {
    // A body that broke off keeps what arrived for a later resume; only a failed request is retried.
    if (first.answered) throw engine::HostError(first.failure);
    // Set before the second request, because answered() uses it to start a resumed file over. The
    // retry asks for no range.
    retried_ = true;
    Attempt second = get(-1);
    if (second.answered) engine::Log::info("[WebDownload] Error retry error:" + first.failure);
    if (!second.ok && !overrun_) throw engine::HostError(second.failure);
  }
  // After an overrun the size reported is the one the body reached, not the one kept on disk, so
  // the comparison below fails and produces the size error.
  WebDownload::fileSize = overrun_ ? overrun_ : startPos_;

  if (totalSize == -1 || totalSize == WebDownload::fileSize) {
    WebDownload::error = std::nullopt;
  } else {
    WebDownload::error = "total size error: fileSize:" + std::to_string(WebDownload::fileSize) +
                         " totalSize:" + std::to_string(totalSize);
  }
}

// Everything recorded about the previous response is cleared here, so a retry cannot inherit its
// encoding, range start or error text. Options must be set again as well, since they belong to the
// discarded handle.
void WebDownloadJob::prepare(const char* method) {
  // A client handle of its own for each request: after one transfer, a hostile answer (a folded
  // header right after the status line) makes the system client read freed memory on the same handle.
  if (curl_) lib_.easy_cleanup(curl_);
  curl_ = lib_.easy_init();
  if (!curl_) throw engine::HostError("WebDownload: no HTTP client");
  method_ = method;
  statusLine_.clear();
  encoding_.clear();
  rangeStart_ = -1;
  answered_ = false;
  bodyError_.clear();
  errorText_[0] = '\0';
  decoder_.reset();

  set(CURLOPT_URL, url_.c_str());
  set(CURLOPT_ERRORBUFFER, errorText_);
  set(CURLOPT_NOSIGNAL, 1L);
  // Scripts hand us URLs from outside: only web protocols, also after redirects.
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, 10L);
  // The time-out bounds connecting and waiting; a body that keeps arriving may take as long as it
  // needs, one that stalls for as long fails.
  set(CURLOPT_CONNECTTIMEOUT_MS, WebDownload::TIMEOUT_MS);
  // Restarts the idle clock; otherwise the first tick would measure from the previous request.
  lastActivity_ = std::chrono::steady_clock::now();
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &WebDownloadJob::onTick);
  set(CURLOPT_XFERINFODATA, this);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile_.empty()) {
    set(CURLOPT_CAINFO, caFile_.c_str());
    set(CURLOPT_CAPATH, systemCaPath(lib_));
  }
  if (startsWithNoCase(url_, "https")) set(CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  // Each read from the socket is handed over and written as it comes; a roomy receive buffer only
  // saves system calls on fast links.
  set(CURLOPT_BUFFERSIZE, 100L * 1024);
  set(CURLOPT_HEADERFUNCTION, &WebDownloadJob::onHeader);
  set(CURLOPT_HEADERDATA, this);
  set(CURLOPT_WRITEFUNCTION, &WebDownloadJob::onBody);
  set(CURLOPT_WRITEDATA, this);
}

// The callbacks' own text comes first, because after an abort libcurl's code says little about the
// cause. With rc OK the status line explains the failure, and the remaining cases use libcurl's
// description.
std::string WebDownloadJob::failureText(CURLcode rc) const {
  std::string text = method_ + " " + url_ + ": ";
  if (!bodyError_.empty()) return text + bodyError_;
  if (rc == CURLE_OK) return text + (statusLine_.empty() ? "no answer" : statusLine_);
  text += lib_.easy_strerror(rc);
  if (errorText_[0]) text += std::string(" (") + errorText_ + ")";
  return text;
}

// Returns the announced length, or -1 if the server gives none. Unlike a GET, the whole request
// must end within TIMEOUT_MS, as no long body is expected. Statuses outside 200 to 299 throw.
int32_t WebDownloadJob::probe() {
  prepare("HEAD");
  set(CURLOPT_NOBODY, 1L);
  set(CURLOPT_TIMEOUT_MS, WebDownload::TIMEOUT_MS);
  CURLcode rc = lib_.easy_perform(curl_);
  long status = 0;
  lib_.easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
  if (rc != CURLE_OK || status < 200 || status >= 300) throw engine::HostError(failureText(rc));
  curl_off_t length = -1;
  lib_.easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  if (length < 0) return -1;
  if (length > INT32_MAX)
    throw engine::HostError(failureText(rc) + " announces " + std::to_string(length) +
                            " bytes; files above 2 GiB are not supported");
  return static_cast<int32_t>(length);
}

// A negative rangeFrom requests the whole file. Failure is returned rather than thrown, so that
// download() can choose between a retry and giving up.
WebDownloadJob::Attempt WebDownloadJob::get(int32_t rangeFrom) {
  prepare("GET");
  HeaderList headers(lib_);
  headers.add("Accept: " + WebDownload::_accept);
  headers.add("User-Agent: " + WebDownload::_userAgent);
  headers.add("Accept-Language: " + WebDownload::_acceptLanguage);
  headers.add("Accept-Encoding: " + WebDownload::_acceptEncoding);
  headers.add("Accept-Charset: " + WebDownload::_acceptCharset);
  headers.add("Connection: Keep-Alive");
  headers.add("Expect:");  // no 100-continue handshake
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_HTTPHEADER, headers.get());
  std::string range = rangeFrom >= 0 ? std::to_string(rangeFrom) + "-" : std::string();
  if (!range.empty()) set(CURLOPT_RANGE, range.c_str());

  CURLcode rc = lib_.easy_perform(curl_);
  Attempt attempt;
  // Stays true even if the body broke off later; download() reads it to avoid repeating a GET that
  // had begun to deliver.
  attempt.answered = answered_;
  if (rc == CURLE_OK && answered_) {
    // A transfer can succeed while its compressed stream is cut short, so the decoder has the last
    // word on success.
    try {
      if (decoder_) decoder_->finish();
      attempt.ok = true;
    } catch (const std::exception& e) {
      bodyError_ = e.what();
    }
  }
  if (!attempt.ok) attempt.failure = failureText(rc);
  // The handle survives this call but the header list is freed on return, so the list is detached
  // from it below.
  decoder_.reset();
  set(CURLOPT_HTTPHEADER, nullptr);
  return attempt;
}

// libcurl calls this regularly, even while no data arrives, which makes it the place to notice a
// stall. With data last seen at 2 s, the first tick at 9 s or later aborts.
int WebDownloadJob::onTick(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* job = static_cast<WebDownloadJob*>(self);
  if (WebDownload::stopping()) {  // quitting: what arrived stays on disk for a resume
    job->bodyError_ = "abandoned at quit";
    return 1;
  }
  auto idle = std::chrono::steady_clock::now() - job->lastActivity_;
  if (idle < std::chrono::milliseconds(WebDownload::TIMEOUT_MS)) return 0;
  job->bodyError_ = "no data received for " + std::to_string(WebDownload::TIMEOUT_MS) + " ms";
  return 1;  // aborts the transfer
}

// Exceptions must not travel through libcurl's C code, so they end here as text.
size_t WebDownloadJob::onHeader(char* data, size_t size, size_t count, void* self) {
  auto* job = static_cast<WebDownloadJob*>(self);
  size_t length = size * count;
  job->lastActivity_ = std::chrono::steady_clock::now();
  try {
    job->header(std::string_view(data, length));
  } catch (const std::exception& e) {
    job->bodyError_ = e.what();
    return 0;  // aborts the transfer
  }
  return length;
}

void WebDownloadJob::header(std::string_view raw) {
  std::string line = trim(raw);
  // The fields are reset for each response, so a redirect's encoding or range is not applied to
  // the final body.
  if (startsWithNoCase(line, "HTTP/")) {  // a new response (after a redirect or an interim answer)
    statusLine_ = line;
    encoding_.clear();
    rangeStart_ = -1;
    return;
  }
  // The blank line closes the header block, so encoding and range are known before the first body
  // byte. Redirects and interim answers match neither test and leave answered_ false.
  if (line.empty()) {
    long status = 0;
    lib_.easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) throw engine::HostError(statusLine_);
    if (status >= 200 && status < 300 && method_ == "GET") answered();
    return;
  }
  size_t colon = line.find(':');
  if (colon == std::string::npos) return;
  std::string name = lower(trim(std::string_view(line).substr(0, colon)));
  std::string value = trim(std::string_view(line).substr(colon + 1));
  if (name == "content-encoding") {
    encoding_ = lower(value);
  } else if (name == "content-range") {
    // "bytes FIRST-LAST/LENGTH"
    std::string v = lower(value);
    if (v.rfind("bytes ", 0) == 0) {
      errno = 0;
      char* end = nullptr;
      long long first = std::strtoll(v.c_str() + 6, &end, 10);
      if (end != v.c_str() + 6 && errno == 0) rangeStart_ = first;
    }
  }
}

// Prepares file and decoder for the body about to arrive. A 206 without a readable start is
// refused too, as -1 cannot equal startPos_.
void WebDownloadJob::answered() {
  long status = 0;
  lib_.easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
  // Appending a part that starts elsewhere would corrupt the file.
  if (status == 206 && rangeStart_ != startPos_)
    throw engine::HostError("partial answer starts at byte " + std::to_string(rangeStart_) + ", not at " +
                            std::to_string(startPos_));
  // Status 200 means the body begins at byte 0, so old content must go. Both calls are needed:
  // truncating does not move the file offset, and writing on at 500 would leave 500 zero bytes in
  // front.
  if (resuming_ && (status == 200 || retried_)) {
    if (::ftruncate(fd_, 0) != 0) throw engine::HostError(engine::errnoText("cannot truncate " + savePath_));
    if (::lseek(fd_, 0, SEEK_SET) != 0) throw engine::HostError(engine::errnoText("cannot seek in " + savePath_));
    startPos_ = 0;
  }
  uint8_t* out = WebDownload::buffer->data();
  size_t outSize = WebDownload::buffer->size();
  if (encoding_.rfind("gzip", 0) == 0)
    decoder_ = std::make_unique<WebDownloadDecoder>(WebDownloadDecoder::Format::Gzip, out, outSize);
  else if (encoding_.rfind("deflate", 0) == 0)
    decoder_ = std::make_unique<WebDownloadDecoder>(WebDownloadDecoder::Format::Zlib, out, outSize);
  // Progress of a resumed download begins at the bytes already on disk.
  WebDownload::loadedSize.store(startPos_, std::memory_order_relaxed);
  // Set last: a refusal above leaves it false, so a first GET that asked for an unusable part is
  // retried as a whole.
  answered_ = true;
}

size_t WebDownloadJob::onBody(char* data, size_t size, size_t count, void* self) {
  auto* job = static_cast<WebDownloadJob*>(self);
  size_t length = size * count;
  job->lastActivity_ = std::chrono::steady_clock::now();
  try {
    job->body(reinterpret_cast<const uint8_t*>(data), length);
  } catch (const std::exception& e) {
    job->bodyError_ = e.what();
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

// With a decoder, one chunk may cause several writes or none.
void WebDownloadJob::body(const uint8_t* data, size_t length) {
  if (!answered_) return;  // the body of an answer we do not keep
  if (decoder_) decoder_->feed(data, length, [this](const uint8_t* d, size_t n) { writeOut(d, n); });
  else writeOut(data, length);
}

void WebDownloadJob::writeOut(const uint8_t* data, size_t length) {
  const int64_t end = static_cast<int64_t>(startPos_) + static_cast<int64_t>(length);
  // A body that goes past the announced length would fill the disk if the server never stops: the
  // announced bytes are kept (what a resume needs) and the rest is not written.
  const int32_t total = WebDownload::totalSize.load(std::memory_order_relaxed);
  // With 900 bytes on disk, 1000 announced and 300 arriving, end is 1200: the inner call writes
  // 100, overrun_ becomes 1200 and the exception stops the transfer. Sizes count decoded bytes.
  if (total >= 0 && end > total) {
    writeOut(data, static_cast<size_t>(std::max<int64_t>(0, total - startPos_)));
    overrun_ = static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX));
    throw engine::HostError("the body passes the announced length");
  }
  if (end > INT32_MAX) throw engine::HostError("body larger than 2 GiB; such files are not supported");
  // Straight to the file, no user-space buffer: a broken download leaves every byte on disk.
  for (size_t done = 0; done < length;) {
    // write may take only part of the data or be interrupted by a signal, hence the loop. A result
    // of 0 counts as failure, since repeating it might never end.
    ssize_t n = ::write(fd_, data + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw engine::HostError(engine::errnoText("cannot write " + savePath_));
    done += static_cast<size_t>(n);
  }
  // Advanced only once the whole run is written; the check against INT32_MAX above keeps the sum
  // in range.
  startPos_ += static_cast<int32_t>(length);
  WebDownload::loadedSize.store(startPos_, std::memory_order_relaxed);
}
