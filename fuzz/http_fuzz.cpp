// Fuzz target: the downloader's handling of what a server answers. A loopback server started once
// answers the probe and the download with the input's bytes (the first two bytes give the length of
// the probe's answer, the rest is the download's), then closes; the download runs on this thread as
// the worker runs it. It must end in a state, never crash, and never leave more bytes on disk than a
// length the server announced.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/WebDownload.h"
#include "net/WebDownloadJob.h"

namespace {

// The answers of the current input, taken in turn by the connections the download opens.
struct Answers {
  std::mutex mutex;
  std::vector<std::string> queue;
  std::string next() {
    std::lock_guard lock(mutex);
    if (queue.empty()) return {};
    std::string a = std::move(queue.front());
    queue.erase(queue.begin());
    return a;
  }
};

Answers answers;

void serve(int listener) {
  for (;;) {
    int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    timeval tv{0, 200000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    // One request per connection: read its head, answer, close.
    std::string head;
    char chunk[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) break;
      head.append(chunk, size_t(n));
    }
    std::string answer = answers.next();
    for (size_t done = 0; done < answer.size();) {
      ssize_t n = ::send(fd, answer.data() + done, answer.size() - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += size_t(n);
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }
}

int startServer() {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 16) != 0)
    std::abort();
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  std::thread(serve, listener).detach();
  return ntohs(addr.sin_port);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int port = startServer();
  static const std::string dir = [] {
    char path[] = "/tmp/luahost-http-fuzz-XXXXXX";
    if (!::mkdtemp(path)) std::abort();
    return std::string(path);
  }();
  static WebDownloadJob* job = [] {
    WebDownloadJob::globalInit();
    return new WebDownloadJob;
  }();
  if (size < 2) return 0;
  const size_t probeLength = std::min<size_t>(size - 2, size_t(data[0] | data[1] << 8));
  const std::string probe(reinterpret_cast<const char*>(data) + 2, probeLength);
  const std::string body(reinterpret_cast<const char*>(data) + 2 + probeLength, size - 2 - probeLength);
  {
    std::lock_guard lock(answers.mutex);
    // The probe, the download, and the retry of a failed download.
    answers.queue = {probe, body, body};
  }
  WebDownload::_webPath = "http://127.0.0.1:" + std::to_string(port) + "/file";
  WebDownload::_savePath = dir + "/file";
  WebDownload::_resumeBroken = false;
  WebDownload::error.reset();
  const int32_t state = job->run();
  if (state != WebDownload::STATE_DONE && state != WebDownload::STATE_FAILED) std::abort();
  std::error_code ec;
  const auto written = std::filesystem::file_size(WebDownload::_savePath, ec);
  const int32_t announced = WebDownload::totalSize.load();
  if (!ec && announced >= 0 && written > uint64_t(announced)) std::abort();
  if (state == WebDownload::STATE_DONE && announced >= 0 && WebDownload::fileSize != announced) std::abort();
  return 0;
}
