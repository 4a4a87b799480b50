// The soak of the fault campaign (`make soak`; disabled in the suite): for LUAHOST_SOAK_SECONDS the
// server link meets a peer that cuts, stalls, floods and sends oversize frames, reconnecting after
// each round, while the downloader meets a server that cuts, lies and stalls, resuming what broke
// off. Every frame and every resumed file is checked byte for byte; at the end the resident memory
// and the open descriptors are compared with those after the warm-up.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "net/LoopbackPeer.h"
#include "net/SocketManager.h"
#include "net/WebDownload.h"
#include "net/webdownload_peers.h"
#include "platform/engine/Engine.h"
#include "platform/script/ScriptTest.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using net_test::frame;
using net_test::LoopbackPeer;
using testing_support::openFds;

long rssKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// The body of frame i of round r: its bytes tell where it belongs, so a frame from elsewhere shows.
std::string body(int round, int i) {
  std::string b = "r" + std::to_string(round) + "f" + std::to_string(i) + ":";
  b.append(size_t((round * 31 + i * 17) % 900), char('a' + (round + i) % 26));
  return b;
}

struct Figures {
  int connections = 0, frames = 0, framesLost = 0, downloads = 0, resumes = 0, faults = 0;
  long bytesChecked = 0, lostBytes = 0;
};

class Soak : public script_test::ScriptTest {
 protected:
  void SetUp() override {
    start();
    SocketManager::onConnect = [this] { ++connects_; };
    SocketManager::onDisconnect = [this] { ++disconnects_; };
    SocketManager::onRecv = [this](int32_t count) { received_.push_back(entries(count)); };
    net_test::startSocketManager(L());
    download_ = &engine_.createObject("download").addComponent<WebDownload>();
  }
  void TearDown() override { net_test::resetSocketManager(); }

  std::string entries(int count) {
    std::string out;
    lua_getglobal(L(), "recv");
    for (int i = 1; i <= count; ++i) {
      lua_rawgeti(L(), -1, i);
      out += static_cast<char>(lua_tointeger(L(), -1));
      lua_pop(L(), 1);
    }
    lua_pop(L(), 1);
    return out;
  }
  // One fixed step and one frame, as the player runs them.
  void step() {
    SocketManager::update();
    engine_.runFrame();
    std::this_thread::sleep_for(2ms);
  }
  bool stepUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
    auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      step();
    }
    return true;
  }

  // One round of the server link: a connection, a fault by the round's number, a check of what came.
  void linkRound(LoopbackPeer& peer, int round) {
    const int before = connects_, gone = disconnects_;
    received_.clear();
    SocketManager::connect("127.0.0.1", peer.port());
    if (!peer.accept() || !stepUntil([&] { return connects_ == before + 1; })) {
      ADD_FAILURE() << "round " << round << ": no connection";
      return;
    }
    ++figures_.connections;
    // A frame of ours reaches the peer whatever it does next.
    engine::Bytes out = SocketManager::getBufSend();
    const std::string hello = "hello " + std::to_string(round);
    std::copy(hello.begin(), hello.end(), out->begin() + 1);
    SocketManager::send(static_cast<int32_t>(hello.size()) + 1);  // a count byte, then the bytes after the first
    if (peer.read(hello.size() + 1).substr(1) != hello) ADD_FAILURE() << "round " << round << ": our frame";

    int sent = 0;
    std::string stream;
    const int kind = round % 5;
    const int count = kind == 3 ? 120 : 8;  // a flood fills all but a few of the 127 waiting slots
    for (int i = 0; i < count; ++i, ++sent) stream += frame(body(round, i));
    switch (kind) {
      case 0:  // plain
        peer.write(stream);
        break;
      case 1:  // cut in the middle of a frame, then closed
        peer.write(stream.substr(0, stream.size() - 5));
        --sent;
        peer.closeClient();
        ++figures_.faults;
        break;
      case 2:  // stalled in the middle of a frame, then the rest
        peer.write(stream.substr(0, stream.size() / 2));
        for (int i = 0; i < 40; ++i) step();
        peer.write(stream.substr(stream.size() / 2));
        ++figures_.faults;
        break;
      case 3:  // a flood in one write
        peer.write(stream);
        ++figures_.faults;
        break;
      case 4:  // an oversize frame after the good ones drops the link
        peer.write(stream + std::string("\xfe\x7f!", 3));
        ++figures_.faults;
        break;
    }
    stepUntil([&] { return int(received_.size()) >= sent; });
    for (int i = 0; i < int(received_.size()); ++i) {
      if (received_[size_t(i)] != body(round, i)) ++figures_.framesLost;
      figures_.bytesChecked += long(received_[size_t(i)].size());
    }
    figures_.frames += int(received_.size());
    figures_.framesLost += std::max(0, sent - int(received_.size()));
    if (kind == 1 || kind == 4) {
      if (!stepUntil([&] { return disconnects_ == gone + 1; })) ADD_FAILURE() << "round " << round << ": no disconnect";
    } else {
      SocketManager::close();
      stepUntil([&] { return SocketManager::step.load() == SocketManager::STEP_IDLE; });
    }
  }

  // One download of the round's kind: a body that breaks off (then resumed), a length that lies
  // either way, or a body that trickles in slowly.
  void downloadRound(download_peers::Peer& server, int round) {
    const size_t size = 20000 + size_t(round % 7) * 3001;
    const std::string kinds[] = {"cut", "short", "endless", "trickle", "cut"};
    const std::string& kind = kinds[round % 5];
    const std::string url = server.url(kind, "n" + std::to_string(round), kind == "trickle" ? 2000 : size);
    const std::string path = (dir_ / ("d" + std::to_string(round % 3) + ".bin")).string();
    std::optional<std::string> error;
    bool done = false;
    auto run = [&](bool resume) {
      done = false;
      bool accepted = download_->Download(url, path, [&](const std::optional<std::string>& e, int32_t) {
        done = true;
        error = e;
      }, nullptr, resume);
      if (!accepted || !stepUntil([&] { return done; }, 15s)) ADD_FAILURE() << "download " << url << " did not end";
      ++figures_.downloads;
    };
    run(false);
    if (kind != "trickle") ++figures_.faults;
    if (kind == "cut") {
      ++figures_.resumes;
      run(true);
      const std::string expected = download_peers::pattern(size);
      const std::string got = testing_support::readFile(path);
      figures_.bytesChecked += long(got.size());
      if (error || got != expected) figures_.lostBytes += long(std::max(expected.size(), got.size()));
    } else if (kind == "trickle") {
      if (error || testing_support::readFile(path) != download_peers::pattern(2000)) figures_.lostBytes += 2000;
    } else if (!error) {
      ADD_FAILURE() << kind << ": a lying server was believed";
    } else if (fs::file_size(path) > size) {
      figures_.lostBytes += long(fs::file_size(path) - size);  // written past the announced length
    }
  }

  testing_support::TempDir dir_;
  WebDownload* download_ = nullptr;
  int connects_ = 0, disconnects_ = 0;
  std::vector<std::string> received_;
  Figures figures_;
};

TEST_F(Soak, DISABLED_ServerLinkAndDownloadsAgainstHostilePeers) {
  const char* env = std::getenv("LUAHOST_SOAK_SECONDS");
  const auto total = std::chrono::seconds(env ? std::atoi(env) : 60);
  const auto warmUp = std::max<std::chrono::seconds>(5s, total / 5);
  LoopbackPeer peer;
  download_peers::Peer server;
  const auto start = std::chrono::steady_clock::now();
  long rssWarm = -1;
  int fdsWarm = -1;
  for (int round = 0; std::chrono::steady_clock::now() - start < total; ++round) {
    linkRound(peer, round);
    downloadRound(server, round);
    if (rssWarm < 0 && std::chrono::steady_clock::now() - start >= warmUp) rssWarm = rssKiB(), fdsWarm = openFds();
  }
  for (int i = 0; i < 50; ++i) step();  // let closed sockets go
  const long rssEnd = rssKiB();
  const int fdsEnd = openFds();
  std::printf("soak: %d connections, %d frames (%ld bytes checked), %d downloads, %d resumes, %d faults injected, "
              "%d frames lost, %ld lost bytes; RSS %ld KiB after warm-up, %ld KiB at the end; descriptors %d, %d\n",
              figures_.connections, figures_.frames, figures_.bytesChecked, figures_.downloads, figures_.resumes,
              figures_.faults, figures_.framesLost, figures_.lostBytes, rssWarm, rssEnd, fdsWarm, fdsEnd);
  EXPECT_EQ(figures_.framesLost, 0);
  EXPECT_EQ(figures_.lostBytes, 0);
  EXPECT_EQ(fdsEnd, fdsWarm);
  // Allocator caches wobble; a leak per round would show as growth with the rounds.
  EXPECT_LT(rssEnd - rssWarm, 2048) << "KiB grown after warm-up";
}

}  // namespace
