// YmCustomMessage through the real runtime: the record's bytes, the round trip, damaged bytes and
// invalid Base64 text.
#include <gtest/gtest.h>

#include "boot/ScriptSurface.h"
#include "platform/script/ScriptTest.h"

namespace {

// hex(s) of a Lua string, b64(s) / unb64(t) of LuaSocket's MIME core as an independent codec, and
// record(...) filling a fresh message.
const char kPrelude[] = R"(
  local mime = require('mime.core')
  function b64(s) return (mime.b64(s)) or '' end
  function hex(s) return (s:gsub('.', function(c) return string.format('%02X ', c:byte()) end)) end
  function fields(m)
    return table.concat({tostring(m.chatChannel), tostring(m.accountId), tostring(m.sendName),
                         tostring(m.vipLv), tostring(m.guildName), tostring(m.teamId),
                         tostring(m.errorState)}, '|')
  end
  function record(ch, acc, name, vip, guild, team)
    local m = YmCustomMessage.New()
    m.chatChannel, m.accountId, m.sendName, m.vipLv, m.guildName, m.teamId = ch, acc, name, vip, guild, team
    return m
  end
  function stale()
    return record(9, 'old-acc', 'old-name', 8, 'old-guild', 'old-team')
  end
)";

class YmCustomMessageTest : public script_test::ScriptTest {
 protected:
  YmCustomMessageTest() {
    start();
    registerScriptSurface(L());
    run(kPrelude);
  }
};

TEST_F(YmCustomMessageTest, WriteLaysTheFieldsOutBackToBackAsBase64) {
  struct Case {
    const char* fields;  // arguments of record(...)
    const char* bytes;
  };
  const Case cases[] = {
      {"1, 'a', '', 2, '', ''", "01 01 61 00 02 00 00 "},
      {"255, '', 'b', 0, 'g', 'tt'", "FF 00 01 62 00 01 67 02 74 74 "},
      {"0, '\\xC3\\xA9', '', 0, '', ''", "00 02 C3 A9 00 00 00 00 "},
      // A Lua string that is not UTF-8 is written as UTF-8, its bad byte as U+FFFD.
      {"0, '\\xFF', '', 0, '', ''", "00 03 EF BF BD 00 00 00 00 "},
  };
  for (const Case& c : cases) {
    run("m = record(" + std::string(c.fields) + ") text = m:Write()");
    EXPECT_EQ(global("hex(m:getBytes():ToString())"), c.bytes) << c.fields;
    EXPECT_EQ(global("text == b64(m:getBytes():ToString())"), "true") << c.fields;
    EXPECT_EQ(global("hex(m:getBytes():ToString())"), c.bytes) << "a second getBytes, " << c.fields;
  }
  // 200 bytes of text take a two-byte prefix, least significant group first.
  run("m = record(0, string.rep('x', 200), '', 0, '', '') m:Write()");
  EXPECT_EQ(global("hex(m:getBytes():ToString():sub(2, 3))"), "C8 01 ");
  EXPECT_EQ(global("m:getBytes().Length"), "207");
}

TEST_F(YmCustomMessageTest, ReadOfWrittenTextRestoresEveryField) {
  run(R"(
    src = record(7, 'account-1', '\xE5\x90\x8D\xE5\xAD\x97', 200, string.rep('g', 300), '')
    text = src:Write()
    dst = stale()
    dst:Read(text)
  )");
  EXPECT_EQ(global("fields(dst)"), global("fields(src)"));
  EXPECT_EQ(global("dst.errorState"), "false");
  EXPECT_EQ(global("#dst.guildName"), "300");
  // Bytes after the last field are ignored.
  run("dst = stale() dst:Read(b64(src:getBytes():ToString() .. 'tail'))");
  EXPECT_EQ(global("fields(dst)"), global("fields(src)"));
}

TEST_F(YmCustomMessageTest, DamagedBytesSetErrorStateAndKeepWhatWasRead) {
  // Every proper prefix of a valid record is damaged.
  run(R"(
    full = record(3, 'acc', 'nm', 4, 'gd', 'tm') full:Write()
    bytes = full:getBytes():ToString()
    failures = {}
    for cut = 0, #bytes - 1 do
      local m = stale()
      m:Read(b64(bytes:sub(1, cut)))
      if not m.errorState then failures[#failures + 1] = cut end
    end
  )");
  EXPECT_EQ(global("#failures"), "0") << global("table.concat(failures, ',')");

  struct Case {
    const char* bytes;  // Lua string literal
    const char* fields;
  };
  const Case cases[] = {
      // The byte 05 alone: the channel is read, the rest stays.
      {"'\\5'", "5|old-acc|old-name|8|old-guild|old-team|true"},
      // A prefix larger than the data.
      {"'\\1\\10abc'", "1|old-acc|old-name|8|old-guild|old-team|true"},
      {"'\\1\\1a\\255\\255\\255\\255\\15'", "1|a|old-name|8|old-guild|old-team|true"},
      // A prefix of six bytes.
      {"'\\1\\128\\128\\128\\128\\128\\1'", "1|old-acc|old-name|8|old-guild|old-team|true"},
      // A prefix cut in the middle.
      {"'\\1\\1a\\1b\\2\\128'", "1|a|b|2|old-guild|old-team|true"},
      // Ill-formed UTF-8 is read as U+FFFD, not damage.
      {"'\\0\\1\\255\\0\\0\\0\\0'", "0|\xEF\xBF\xBD||0|||false"},
  };
  for (const Case& c : cases) {
    run("m = stale() m:Read(b64(" + std::string(c.bytes) + "))");
    EXPECT_EQ(global("fields(m)"), c.fields) << c.bytes;
  }
  // errorState stays set until a script clears it.
  run("m:Read(full:Write()) m2 = stale() m2:Read(b64('\\5')) m2:Read(full:Write())");
  EXPECT_EQ(global("m2.errorState"), "true");
}

TEST_F(YmCustomMessageTest, InvalidBase64RaisesAndChangesNothing) {
  const char* texts[] = {"'AQ'", "'AQE=A'", "'A@=='", "'AB=C'", "'===='", "'AQ==AQ=='", "'AQ\\nE='", "'Zm9v '"};
  for (const char* text : texts) {
    run("m = stale()");
    EXPECT_NE(error(std::string("m:Read(") + text + ")").find("YmCustomMessage.Read: invalid Base64 text"),
              std::string::npos)
        << text;
    EXPECT_EQ(global("fields(m)"), "9|old-acc|old-name|8|old-guild|old-team|false") << text;
  }
  // The empty text is valid Base64 of no bytes: damaged, not invalid.
  run("m = stale() m:Read('')");
  EXPECT_EQ(global("m.errorState"), "true");
}

TEST_F(YmCustomMessageTest, WriteNeedsEveryTextAndGetBytesAWrite) {
  EXPECT_NE(error("YmCustomMessage.New():getBytes()").find("YmCustomMessage.getBytes: no bytes"), std::string::npos);
  run("m = record(1, 'a', '', 2, '', '') first = m:Write() m.teamId = nil");
  EXPECT_NE(error("m:Write()").find("YmCustomMessage.Write: a text field of the record is not set"),
            std::string::npos);
  // The failed Write left the last record's bytes in place.
  EXPECT_EQ(global("hex(m:getBytes():ToString())"), "01 01 61 00 02 00 00 ");
  EXPECT_EQ(global("YmCustomMessage.New().accountId"), "nil");
  EXPECT_EQ(global("YmCustomMessage.New().bw"), "nil");
}

}  // namespace
