// Servers for the download tests, each a child process on a free loopback port that lives as long as
// its object: nginx with a config of its own (plain HTTP and TLS with a certificate from a CA made
// here) and our small peer (tools/download_test_server.py) for the answers nginx does not give.
#pragma once
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace download_peers {

// The peers' body pattern: byte i = (i * 131 + (i >> 8)) & 0xFF.
std::string pattern(size_t length);

class Process {
 public:
  // Starts argv; with captureStdout its standard output can be read with readLine.
  Process(const std::vector<std::string>& argv, bool captureStdout);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  // A line of standard output, waiting at most timeoutMs; empty when none came.
  std::string readLine(int timeoutMs);
  pid_t pid() const { return pid_; }
  // False once the process has ended (it is then reaped).
  bool running();

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

class Nginx {
 public:
  Nginx();
  std::string url(const std::string& path) const;
  std::string httpsUrl(const std::string& path) const;
  std::filesystem::path root() const { return dir_ / "www"; }
  std::string caFile() const { return (dir_ / "ca.pem").string(); }
  // Access log lines "METHOD URI "RANGE" PROTOCOL "ENCODING" STATUS" for a URI.
  std::vector<std::string> requests(const std::string& uri) const;
  // "METHOD URI|Accept|User-Agent|Accept-Language|Accept-Encoding|Accept-Charset|Connection|Expect"
  std::vector<std::string> headers(const std::string& uri) const;
  // Waits (bounded) until the log holds a line for uri with the method.
  bool waitForRequest(const std::string& method, const std::string& uri) const;

 private:
  // Writes the configuration for the current ports and starts nginx; false when it could not take
  // its ports (another test's server got them between the probe and the bind).
  bool start();

  testing_support::TempDir dir_;
  int port_ = 0;
  int tlsPort_ = 0;
  std::unique_ptr<Process> process_;
};

class Peer {
 public:
  Peer();
  std::string url(const std::string& kind, const std::string& name, size_t size) const;
  // Request lines "METHOD PATH RANGE" received for a path.
  std::vector<std::string> requests(const std::string& path) const;

 private:
  int port_ = 0;
  std::unique_ptr<Process> process_;
};

}  // namespace download_peers
