/*
 * Runs the servers behind the download tests as child processes and reads back the requests they
 * logged. Process owns the child and its optional output pipe, and ends both in its destructor.
 * Nginx creates its certificates once, then tries port pairs until start() succeeds, while Peer
 * learns its port from the first line its script prints. Both constructors wait until the ports
 * accept connections, so a test can send requests as soon as the object exists. Setup that fails
 * throws std::runtime_error.
 */
#include "net/webdownload_peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

// Handed to posix_spawnp so that children inherit the environment of the test.
extern char** environ;

namespace download_peers {
namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

// The i >> 8 term shifts the sequence by one every 256 bytes, so a block written 256 bytes off is
// noticed: byte 0 is 0, byte 1 is 131, and byte 256 is 1 rather than 0 again. The whole pattern
// repeats after 65536 bytes.
std::string pattern(size_t length) {
  std::string out(length, '\0');
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<char>((i * 131 + (i >> 8)) & 0xFF);
  return out;
}

namespace {

// Binding with port 0 lets the kernel choose, and getsockname reads the choice back. The socket is
// closed before returning, so the port is not reserved and another process can take it first;
// Nginx therefore retries with new ports.
int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("no free port");
  ::close(fd);
  return ntohs(addr.sin_port);
}

// Probes with a complete TCP connection that is closed at once without sending a request.
bool accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

// Makes up to 500 attempts with 10 ms pauses, so about five seconds pass before it throws.
void waitForPort(int port) {
  for (int i = 0; i < 500; ++i) {
    if (accepts(port)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("server on port " + std::to_string(port) + " did not start");
}

// Matches a plain substring and keeps the order of the log. Callers include the delimiters around
// a URI in part, so that a longer URI does not match.
std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.find(part) != std::string::npos) out.push_back(line);
  return out;
}

// The redirection binds to the last command of an && chain, which here is the openssl call after
// cd.
void mustRun(const std::string& command) {
  if (testing_support::run(command + " >/dev/null 2>&1") != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

// argv must not be empty. The pointers in args refer to the strings of argv, which outlive the
// spawn call, and the list needs its closing null pointer. A program name without a slash is
// searched for in PATH.
Process::Process(const std::vector<std::string>& argv, bool captureStdout) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipeFds[2] = {-1, -1};
  if (captureStdout) {
    // Close-on-exec keeps both pipe ends out of the started program, while the copy made by dup2
    // does not carry the flag and stays open as its standard output.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  }
  int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end; otherwise the pipe would stay open after the child
  // exits and readLine would never see the end of the output.
  if (captureStdout) {
    ::close(pipeFds[1]);
    out_ = pipeFds[0];
  }
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
}

Process::~Process() {
  // The guard matters because kill with pid -1 would signal every process it may reach. The child
  // gets about three seconds after SIGTERM before SIGKILL. If the loop has already reaped it, the
  // second waitpid returns -1 rather than 0 and the kill is skipped.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300 && ::waitpid(pid_, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (::waitpid(pid_, &status, WNOHANG) == 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
  }
  if (out_ >= 0) ::close(out_);
}

// waitpid returns 0 while the child lives. Once it is reaped, pid_ becomes -1, so the destructor
// cannot signal a process that has since received the same number.
bool Process::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
  pid_ = -1;
  return false;
}

// Reads byte by byte so that nothing after the newline is taken from the next call. A timeout or
// end of output discards a partial line, and a blank line also comes back as an empty string.
// Polling in 50 ms slices can overrun the deadline by about that much.
std::string Process::readLine(int timeoutMs) {
  std::string line;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    char c;
    if (::read(out_, &c, 1) != 1) break;
    if (c == '\n') return line;
    line += c;
  }
  return "";
}

Nginx::Nginx() {
  const std::string d = dir_.str();
  fs::create_directories(root());
  // A CA of our own and a server certificate for 127.0.0.1 signed by it.
  const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  mustRun("cd " + d + " && openssl req -x509" + ec + " -keyout ca.key -out ca.pem -days 2 -subj /CN=DownloadTestCA" +
          " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");
  mustRun("cd " + d + " && openssl req" + ec + " -keyout server.key -out server.csr -subj /CN=127.0.0.1");
  // The URLs use the bare address, so the certificate needs an IP entry among its alternative
  // names.
  writeFile(dir_ / "server.ext", "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
  mustRun("cd " + d + " && openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial" +
          " -out server.pem -days 2 -extfile server.ext");
  // Only a false from start() leads to another pair of ports; an exception from it ends
  // construction. The certificates are reused because they name the address, not the port.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = freePort();
    tlsPort_ = freePort();
    if (start()) return;
  }
  throw std::runtime_error("nginx did not start");
}

bool Nginx::start() {
  const std::string d = dir_.str();
  std::error_code ec;
  // A pid file left by an earlier attempt would be mistaken for readiness.
  fs::remove(dir_ / "nginx.pid", ec);
  // With daemon and master process off, nginx stays the very process that Process spawned, so
  // running() and SIGTERM apply to the server itself. The header log separates its fields with
  // bars because header values can contain spaces.
  std::string conf = "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + d + "/nginx.pid;\n" +
                     "error_log " + d + "/error.log;\nevents { worker_connections 64; }\nhttp {\n" +
                     "  default_type application/octet-stream;\n" +
                     "  log_format t '$request_method $uri \"$http_range\" $server_protocol "
                     "\"$sent_http_content_encoding\" $status';\n" +
                     "  access_log " + d + "/access.log t;\n" +
                     "  log_format h '$request_method $uri|$http_accept|$http_user_agent|$http_accept_language|"
                     "$http_accept_encoding|$http_accept_charset|$http_connection|$http_expect';\n" +
                     "  access_log " + d + "/headers.log h;\n";
  for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
    conf += std::string("  ") + temp + "_temp_path " + d + "/" + temp + ";\n";
  // When the gzip or ssi filter applies, nginx produces the body on the fly and cannot announce
  // its length. The minimum of 1 lets even tiny files be compressed.
  conf += "  server {\n    listen 127.0.0.1:" + std::to_string(port_) + ";\n    listen 127.0.0.1:" +
          std::to_string(tlsPort_) + " ssl;\n    ssl_certificate " + d + "/server.pem;\n    ssl_certificate_key " + d +
          "/server.key;\n    root " + root().string() + ";\n" +
          "    location /gz/ { gzip on; gzip_types *; gzip_min_length 1; }\n" +
          "    location /ssi/ { ssi on; ssi_types *; }\n  }\n}\n";
  writeFile(dir_ / "nginx.conf", conf);
  process_ = std::make_unique<Process>(std::vector<std::string>{"/usr/sbin/nginx", "-p", d, "-c", d + "/nginx.conf"},
                                       false);
  // nginx writes its pid file only once it holds its listening sockets; a failed bind ends it first.
  for (int i = 0; i < 500; ++i) {
    // An early exit is treated as a lost port and reported as false, whereas a process that lives
    // on without a pid file ends in the exception below.
    if (!process_->running()) return false;
    if (fs::exists(dir_ / "nginx.pid", ec)) {
      waitForPort(port_);
      waitForPort(tlsPort_);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("nginx did not start in time");
}

std::string Nginx::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string Nginx::httpsUrl(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(tlsPort_) + path;
}

std::vector<std::string> Nginx::requests(const std::string& uri) const {
  std::error_code ec;
  if (!fs::exists(dir_ / "access.log", ec)) return {};
  return linesWith(readFile(dir_ / "access.log"), " " + uri + " ");
}

std::vector<std::string> Nginx::headers(const std::string& uri) const {
  std::error_code ec;
  if (!fs::exists(dir_ / "headers.log", ec)) return {};
  return linesWith(readFile(dir_ / "headers.log"), " " + uri + "|");
}

// nginx logs a request when it has finished with it, which can be after the client has its answer,
// hence the polling for about three seconds.
bool Nginx::waitForRequest(const std::string& method, const std::string& uri) const {
  for (int i = 0; i < 300; ++i) {
    for (const std::string& line : requests(uri))
      if (line.rfind(method + " ", 0) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Standard output is captured because the script prints the port it listens on as its first line;
// ten seconds without a line count as a failed start.
Peer::Peer() {
  process_ = std::make_unique<Process>(
      std::vector<std::string>{"python3", testing_support::sourceDir() + "/tools/download_test_server.py"}, true);
  std::string line = process_->readLine(10000);
  if (line.empty()) throw std::runtime_error("download test server did not start");
  port_ = std::stoi(line);
  waitForPort(port_);
}

std::string Peer::url(const std::string& kind, const std::string& name, size_t size) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + kind + "/" + name + "/" + std::to_string(size);
}

// The peer keeps its log itself and serves it under /log, so each call fetches the current text
// over HTTP.
std::vector<std::string> Peer::requests(const std::string& path) const {
  std::string log = testing_support::capture("curl -s --max-time 5 http://127.0.0.1:" + std::to_string(port_) + "/log");
  return linesWith(log, " " + path + " ");
}

}  // namespace download_peers
