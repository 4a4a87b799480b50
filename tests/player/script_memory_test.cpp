// A game script that goes for the raw memory behind Std.ByteArray and Std.MemoryStream (their
// pointer, length, owner and the stream's state) gets a clear error naming what it tried, and the
// bounds checks hold afterwards. Run through the player, so the sanitizer build runs it too.
#include <gtest/gtest.h>

#include "player/GameFixture.h"

using namespace testing_support;

namespace {

// Each attempt is tried under pcall; the game prints "<attempt> -> <error or 'allowed'>".
const char* rawFieldsMain = R"lua(
local a, b = Std.ByteArray.New(4), Std.ByteArray.New(8)
local s = Std.MemoryStream.New(a)
local attempts = {
  {"a.length = 1e12", function() a.length = 1e12 end},
  {"a.data = nil", function() a.data = nil end},
  {"a.owner = b.owner", function() a.owner = b.owner end},
  {"a.owner = nil", function() a.owner = nil end},
  {"read a.data", function() return a.data[100000] end},
  {"read a.length", function() return a.length end},
  {"a.__gc(a)", function() a.__gc(a) end},
  {"s.state.length = 1e9", function() s.state.length = 1e9 end},
  {"s.state = nil", function() s.state = nil end},
  {"s.owner = nil", function() s.owner = nil end},
  {"a[5e8]", function() return a[5e8] end},
  {"a[4] = 1", function() a[4] = 1 end},
}
for _, t in ipairs(attempts) do
  local ok, err = pcall(t[2])
  print(t[1] .. " -> " .. (ok and "allowed" or tostring(err)))
end
collectgarbage()
a[3] = 7
local into = Std.ByteArray.New(4)
print("after: length " .. a.Length .. ", read " .. s:Read(into, 0, 4) .. ", byte " .. into[3] .. ", " .. b:ToString(2):len())
)lua";

}  // namespace

TEST(ScriptMemory, RawFieldsOfByteArraysAndStreamsAreRefusedByName) {
  GameFixture g;
  g.assets["cfg"] = "v";
  g.assets["src/Lua/Main.lua"] = std::string(rawFieldsMain) + "function Main() Engine.Application.Quit() end\n";
  RunResult r = g.run(g.pack());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const char* expected[] = {
      "a.length = 1e12 -> ByteArray has no field 'length'",
      "a.data = nil -> ByteArray has no field 'data'",
      "a.owner = b.owner -> ByteArray has no field 'owner'",
      "a.owner = nil -> ByteArray has no field 'owner'",
      "read a.data -> ByteArray has no field 'data'",
      "read a.length -> ByteArray has no field 'length'",
      "a.__gc(a) -> ByteArray has no field '__gc'",
      "s.state.length = 1e9 -> MemoryStream has no field 'state'",
      "s.state = nil -> MemoryStream has no field 'state'",
      "s.owner = nil -> MemoryStream has no field 'owner'",
      "a[5e8] -> ByteArray.[]: index 500000000 out of range (length 4)",
      "a[4] = 1 -> ByteArray.[]: index 4 out of range (length 4)",
      // The stream holds a copy of the bytes made when it was created: a[3] = 7 came later.
      "after: length 4, read 4, byte 0, 2",
  };
  for (const char* line : expected) EXPECT_NE(r.out.find(std::string("I ") + line + "\n"), std::string::npos) << line;
  EXPECT_EQ(r.out.find("allowed"), std::string::npos) << r.out;
}
