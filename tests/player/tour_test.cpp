// The tour game as `make tour` runs it (examples/tour/run.sh: its own servers, the packed game,
// the player headless with a scripted click): every step passes with its figure and the picture
// shows the logo and the button; without its servers the two network steps fail with the reason,
// the others still pass, and the run's status says the tour failed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "player/Picture.h"
#include "support/TestSupport.h"

namespace {

using namespace testing_support;

struct Tour {
  int status = -1;
  std::string out;
  // Summary lines "I tour:   NAME STATE FIGURE", by step name, in the order they came.
  std::vector<std::string> steps;
  std::map<std::string, std::pair<std::string, std::string>> results;
};

Tour runTour(const TempDir& dir, const std::string& options) {
  Tour tour;
  tour.out = capture("bash " + shellQuote(sourceDir() + "/examples/tour/run.sh") + " " + shellQuote(binaryDir()) +
                         " --out " + shellQuote((dir / "out").string()) + " " + options + " 2>&1",
                     &tour.status);
  std::istringstream lines(tour.out);
  const std::string prefix = "I tour:   ";
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::istringstream fields(line.substr(prefix.size()));
    std::string name, state, figure;
    fields >> name >> state >> std::ws;
    std::getline(fields, figure);
    tour.steps.push_back(name);
    tour.results[name] = {state, figure};
  }
  return tour;
}

// Whether something accepts connections on a loopback port.
bool listening(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_port = htons(static_cast<uint16_t>(port));
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
  ::close(fd);
  return connected;
}

// The two ports of the line "== servers: game 127.0.0.1:P, http 127.0.0.1:Q".
std::vector<int> serverPorts(const std::string& out) {
  std::vector<int> ports;
  size_t line = out.find("== servers: ");
  for (const char* name : {"game 127.0.0.1:", "http 127.0.0.1:"}) {
    size_t at = out.find(name, line);
    if (line == std::string::npos || at == std::string::npos) return {};
    ports.push_back(std::atoi(out.c_str() + at + std::string(name).size()));
  }
  return ports;
}

const std::vector<std::string> kSteps = {"behaviour", "screen", "pointer", "server", "download", "bundle"};

#define EXPECT_STEP(tour, name, state, part)                                                  \
  do {                                                                                      \
    const auto& result = (tour).results[name];                                              \
    EXPECT_EQ(result.first, state) << (name) << ": " << result.second;                      \
    EXPECT_NE(result.second.find(part), std::string::npos) << (name) << ": " << result.second; \
  } while (0)

TEST(Tour, EveryStepPassesWithItsServersAndTheScreenShowsTheGame) {
  TempDir dir;
  Tour tour = runTour(dir, "");
  ASSERT_EQ(tour.status, 0) << tour.out;
  EXPECT_EQ(tour.steps, kSteps) << tour.out;
  EXPECT_STEP(tour, "behaviour", "ok", "30 onUpdate calls in 30 frames, onStart 1 time(s) before them");
  EXPECT_STEP(tour, "screen", "ok", "64x64 logo");
  EXPECT_STEP(tour, "pointer", "ok", "click at 340,460");
  EXPECT_STEP(tour, "server", "ok", "greeting, 10 echoes");
  EXPECT_STEP(tour, "download", "ok", "65536 bytes, resumed from byte 32768 after a broken answer, content checked");
  EXPECT_STEP(tour, "bundle", "ok", "16x16 picture (format 4), 1 description(s): tour, value 7, scale 0.25");
  EXPECT_NE(tour.out.find("I tour: all 6 steps ok in "), std::string::npos) << tour.out;
  EXPECT_NE(tour.out.find("== tour done"), std::string::npos) << tour.out;
  // The runner stopped the servers it started.
  std::vector<int> ports = serverPorts(tour.out);
  ASSERT_EQ(ports.size(), 2u) << tour.out;
  for (int port : ports) EXPECT_FALSE(listening(port)) << "a server still listens on " << port;

  // Frame 70: the logo from the package is up (its white T over the blue disc) and the button
  // waits for its click.
  Picture start((dir / "out/tour-start.png").string());
  ASSERT_TRUE(start.loaded());
  EXPECT_TRUE(near(start.at(104, 150), Rgb{245, 245, 235})) << text(start.at(104, 150));
  EXPECT_TRUE(near(start.at(60, 150), Rgb{84, 122, 164}, 30)) << text(start.at(60, 150));
  EXPECT_TRUE(near(start.at(300, 480), Rgb{51, 102, 217})) << text(start.at(300, 480));
}

// In a window the button waits for the user: the click that passes the step is xpoke's (at a
// point other than the headless run's scripted one).
TEST(Tour, InAWindowTheClickIsTheUsers) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "xvfb-run is not installed";
  TempDir dir;
  std::string log = (dir / "run.log").string();
  std::string script = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" bash " +
                       shellQuote(sourceDir() + "/examples/tour/run.sh") + " " + shellQuote(binaryDir()) + " --out " +
                       shellQuote((dir / "out").string()) + " -- --window > " + shellQuote(log) + " 2>&1 & " +
                       shellQuote(binaryDir() + "/tests/xpoke") + " tour wait:2000 click:320,470; wait $!; echo status $?";
  std::string result = capture("timeout 120 xvfb-run -a -s '-screen 0 1280x1024x24' sh -c " + shellQuote(script));
  std::string out = readFile(log);
  EXPECT_NE(result.find("status 0"), std::string::npos) << result << out;
  EXPECT_NE(out.find("I tour:   pointer    ok     click at 320,470 (pressed at 320,470)"), std::string::npos) << out;
}

TEST(Tour, WithoutItsServersTheNetworkStepsFailWithTheReasonAndTheRunFails) {
  TempDir dir;
  Tour tour = runTour(dir, "--without game-server --without http-server");
  EXPECT_EQ(tour.status, 1) << tour.out;
  EXPECT_EQ(tour.steps, kSteps) << tour.out;
  EXPECT_STEP(tour, "server", "failed", "no connection to 127.0.0.1:");
  EXPECT_STEP(tour, "download", "failed", "HEAD http://127.0.0.1:");
  for (const char* name : {"behaviour", "screen", "pointer", "bundle"}) EXPECT_STEP(tour, name, "ok", "");
  EXPECT_NE(tour.out.find("I tour: 2 of 6 steps failed in "), std::string::npos) << tour.out;
  EXPECT_NE(tour.out.find("== the tour did not pass"), std::string::npos) << tour.out;
}

}  // namespace

// The tour's own specs (examples/tour/spec) under `luahost test`, against the tour's servers.
TEST(Tour, SpecsPassUnderLuahostTest) {
  TempDir dir;
  Tour tour = runTour(dir, "--test -- -o TAP");
  EXPECT_EQ(tour.status, 0) << tour.out;
  for (const char* line : {"ok 1 - tour.behaviours calls onStart once, then onUpdate every frame\n",
                           "ok 2 - tour.behaviours leaves a component it was not asked for alone\n",
                           "ok 3 - tour.steps.download resumes a broken download and checks what it got\n", "1..3\n"})
    EXPECT_NE(tour.out.find(line), std::string::npos) << line << tour.out;
}
