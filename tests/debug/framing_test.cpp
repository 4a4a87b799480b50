/*
 * Checks the debugger's message framing and its breakpoint rules without a socket or a Lua state.
 * Framed text is fed to a reader in pieces and the bodies are taken out again, or a bad header
 * must leave a lasting error. The breakpoint part covers hit conditions, the matching of client
 * paths to script names, and lookup in the set of breakpoints.
 */
#include <gtest/gtest.h>

#include "debug/Breakpoints.h"
#include "debug/MessageFraming.h"

namespace {

debug::Breakpoint at(int line) {
  debug::Breakpoint b;
  b.line = line;
  return b;
}

TEST(MessageFraming, SplitsBodiesAcrossAnyChunking) {
  // The empty body in the middle must come out as a present but empty value, as an absent one
  // would end the loop that collects bodies.
  const std::string stream = debug::frameMessage("{\"a\":1}") + debug::frameMessage("") + debug::frameMessage("{\"b\":22}");
  // Steps of 1 and 3 cut through headers and bodies, while 1000 delivers all three messages in one
  // feed, so next() is called until it has nothing left.
  for (size_t step : {1u, 3u, 1000u}) {
    debug::MessageReader r;
    std::vector<std::string> bodies;
    for (size_t i = 0; i < stream.size(); i += step) {
      r.feed(std::string_view(stream).substr(i, step));
      while (auto b = r.next()) bodies.push_back(*b);
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"{\"a\":1}", "", "{\"b\":22}"})) << "chunks of " << step;
    EXPECT_EQ(r.error(), "");
  }
}

TEST(MessageFraming, BadHeadersAreErrorsNotAllocations) {
  struct Case {
    std::string input;
    const char* error;
  } cases[] = {
      {"GET / HTTP/1.0\r\n\r\n", "not a header line"},
      {"Content-Length: -5\r\n\r\n", "bad Content-Length"},
      {"Content-Length: 12x\r\n\r\n", "bad Content-Length"},
      {"Content-Length: 99999999999999999999\r\n\r\n", "bad Content-Length"},
      {"Content-Length: 999999999\r\n\r\n", "above the limit"},
      {"Content-Type: json\r\n\r\n{}", "without Content-Length"},
      {std::string(5000, 'x'), "header longer"},
  };
  for (const auto& c : cases) {
    debug::MessageReader r;
    r.feed(c.input);
    EXPECT_FALSE(r.next());
    EXPECT_NE(r.error().find(c.error), std::string::npos) << c.input.substr(0, 40) << " -> " << r.error();
    // Even a well-formed message is refused once the reader has failed.
    r.feed(debug::frameMessage("{}"));
    EXPECT_FALSE(r.next()) << "no recovery after a framing error";
  }
}

TEST(Breakpoints, HitConditionsAndPathMatching) {
  struct Hit {
    const char* text;
    std::vector<bool> firstFive;  // passes on hits 1..5
  } hits[] = {
      {"", {1, 1, 1, 1, 1}},    {"3", {0, 0, 1, 0, 0}},  {"==2", {0, 1, 0, 0, 0}}, {">=4", {0, 0, 0, 1, 1}},
      {"> 4", {0, 0, 0, 0, 1}}, {"<2", {1, 0, 0, 0, 0}}, {"<=2", {1, 1, 0, 0, 0}}, {"%2", {0, 1, 0, 1, 0}},
  };
  for (const auto& h : hits) {
    auto c = debug::parseHitCondition(h.text);
    ASSERT_TRUE(c) << h.text;
    // Hits are numbered from 1. A bare "3" passes on the third hit only, and "%2" on hits 2 and 4.
    for (uint64_t n = 1; n <= 5; ++n) EXPECT_EQ(c->passes(n), h.firstFive[n - 1]) << h.text << " hit " << n;
  }
  for (const char* bad : {"x", "%0", ">= ", "3 4", "-1"}) EXPECT_FALSE(debug::parseHitCondition(bad)) << bad;

  // The script name must match the end of the client path from a separator on, either slash or
  // backslash, so "xsrc" and "OtherMain.lua" do not match.
  EXPECT_TRUE(debug::pathMatches("/home/a/game/assets/src/Lua/Main.lua", "src/Lua/Main.lua"));
  EXPECT_TRUE(debug::pathMatches("src/Lua/Main.lua", "src/Lua/Main.lua"));
  EXPECT_TRUE(debug::pathMatches("C:\\game\\src/Lua/Main.lua", "src/Lua/Main.lua"));
  EXPECT_FALSE(debug::pathMatches("/home/a/xsrc/Lua/Main.lua", "src/Lua/Main.lua"));
  EXPECT_FALSE(debug::pathMatches("/home/a/src/Lua/OtherMain.lua", "Main.lua"));

  debug::Breakpoints b;
  b.set("/a/src/Lua/Main.lua", {at(3), at(8)});
  b.set("/long/checkout/a/src/Lua/Main.lua", {at(5)});
  EXPECT_TRUE(b.anyOnLine(3) && b.anyOnLine(5) && !b.anyOnLine(4));
  ASSERT_TRUE(b.find("src/Lua/Main.lua", 5)) << "the longer of two matching client paths wins";
  EXPECT_FALSE(b.find("src/Lua/Main.lua", 3));
  EXPECT_FALSE(b.find("src/Lua/Other.lua", 5));
  // An empty list removes the file, so the shorter path takes over the script, although the
  // earlier lookups had settled on the longer one.
  b.set("/long/checkout/a/src/Lua/Main.lua", {});
  EXPECT_TRUE(b.find("src/Lua/Main.lua", 3)) << "the cache forgets a removed file";
  b.clear();
  EXPECT_TRUE(b.empty());
}

}  // namespace
