// Misc as a game script sees it: the client component starts the real runtime with the whole script
// surface; the script gets a Misc component, installs its own block decoder with Misc.init and
// decodes bundles from a file path, and reads files.
#include <gtest/gtest.h>

#include "MiscSamples.h"
#include "boot/QXINIT.h"
#include "platform/script/ScriptHost.h"
#include "platform/script/ScriptTest.h"
#include "platform/script/Value.h"
#include "support/HostScript.h"

using namespace misc_samples;

namespace {

using script::ScriptHost;

const char kMain[] = R"(
  function Main()
    misc = Engine.SceneObject.New("misc"):AddComponent(Misc)
  end
  function decode(path, num)
    result = nil
    return misc:read(path, "tag", nil, false, num, function(err, tag, info)
      result = {err = err, tag = tag, info = info}
    end)
  end
  -- One line per dictionary: name=value:type pairs in name order, nested tables as {...}.
  function describe(t)
    local keys = {}
    for k in pairs(t) do if k ~= "__types" then keys[#keys + 1] = k end end
    table.sort(keys)
    local parts = {}
    for _, k in ipairs(keys) do
      local v = t[k]
      local text = type(v) == "table" and ("{" .. describe(v) .. "}") or tostring(v)
      parts[#parts + 1] = k .. "=" .. text .. ":" .. tostring(t.__types[k])
    end
    return table.concat(parts, " ")
  end
)";

class MiscScript : public script_test::ScriptTest, protected testing_support::HostScript {
 protected:
  MiscScript() : HostScript(loader_) {
    script("Main", kMain);
    engine_.createObject("host").addComponent<ScriptHost>();
    QXINIT::init();
    Misc::buffer.reset();
  }
  bool waitFor(const std::string& expr) {
    return testing_support::runFramesUntil(engine_, [&] { return eval(expr) == "true"; }, 3000, 2000);
  }
  // Runs the script's decode of path to its callback; false when refused or never called back.
  bool decodeFromScript(const std::string& path) {
    return eval("decode('" + path + "', 4)") == "true" && waitFor("result ~= nil");
  }
  std::string writeBundle(const std::vector<std::vector<Piece>>& files) {
    std::string path = (dir_ / "bundles/a.bundle").string();
    testing_support::writeFile(path, asString(*bundleOf(files)));
    return path;
  }
};

TEST_F(MiscScript, DecodeFromAPathHandsBackDictionariesAndTheTexture) {
  std::string path = writeBundle({{named(21, "mat"), described("hero", 7), texture("t", 4, 2, 4, pattern(32))},
                                  {described("villain", -3)}});
  ASSERT_TRUE(decodeFromScript(path));
  EXPECT_EQ(eval("result.err"), "nil");
  EXPECT_EQ(eval("result.tag"), "tag");
  EXPECT_EQ(eval("result.info.a .. 'x' .. result.info.b .. ' ' .. result.info.textureFormat"), "4x2 4");
  EXPECT_EQ(eval("result.info.flag"), "false");
  EXPECT_EQ(eval("result.info.bytes.Length .. ' ' .. result.info.bytes[0] .. ' ' .. result.info.bytes[31]"),
            "32 " + std::to_string(pattern(32)[0]) + " " + std::to_string(pattern(32)[31]));
  EXPECT_EQ(eval("#result.info.list"), "2");
  EXPECT_EQ(eval("describe(result.info.list[1])"),
            "m_Items={Array={data=3:int}:Array}:vector m_Name=hero:string m_Scale=0.25:float "
            "m_Value=7:int");
  EXPECT_EQ(eval("result.info.list[2].m_Value"), "-3");

  // The script's record: New, every field written and read back, list round trip included.
  rt().runString(R"(
    mine = Misc.INFO.New()
    mine.a, mine.b, mine.flag, mine.textureFormat = 5, 6, true, 60
    mine.bytes = Std.ByteArray.New(3)
    mine.list = result.info.list
  )");
  EXPECT_EQ(eval("mine.a + mine.b .. ' ' .. tostring(mine.flag) .. ' ' .. mine.textureFormat .. ' ' .. #mine.bytes"),
            "11 true 60 3");
  EXPECT_EQ(eval("describe(mine.list[1]) == describe(result.info.list[1])"), "true");

  // One table per list: the same on every read, a new one once the list is replaced; a read of it is
  // answered in Lua (the records' look-up is the list reader made when the class completes).
  EXPECT_EQ(eval("debug.getinfo(debug.getmetatable(mine).__index, 'S').source"), "=Misc.INFO.list");
  rt().runString("first = result.info.list; first.mark = 1; mineFirst = mine.list");
  EXPECT_EQ(eval("rawequal(result.info.list, first) and result.info.list.mark"), "1");
  rt().runString("mine.list = {}");
  EXPECT_EQ(eval("rawequal(mine.list, mineFirst) or #mine.list"), "0");
  rt().runString("result = nil");
  ASSERT_TRUE(decodeFromScript(writeBundle({{described("next", 1), texture("t", 4, 2, 4, pattern(32))}})));
  EXPECT_EQ(eval("rawequal(result.info.list, first) or result.info.list[1].m_Name"), "next");
}

// A list of many objects reaches the script whole and in order, its tables made while the worker
// decodes and at the first read alike; a failed job in between leaves nothing of its own behind.
TEST_F(MiscScript, AListOfManyObjectsIsWholeAndInOrder) {
  auto many = [](int n, bool withTexture) {
    std::vector<Piece> pieces;
    for (int i = 0; i < n; ++i) pieces.push_back(described("o" + std::to_string(i), i));
    if (withTexture) pieces.push_back(texture("t", 2, 2, 4, pattern(16)));
    return pieces;
  };
  rt().runString(R"(
    function check(n)
      local list = result.info.list
      if #list ~= n then return "length " .. #list end
      for i = 1, n do
        local d = result.info.list[i]
        if d.m_Value ~= i - 1 or d.m_Name ~= "o" .. (i - 1) or d.__types.m_Value ~= "int" or d.m_Items.Array.data ~= 3
        then return "entry " .. i end
      end
      return rawequal(list, result.info.list) and "ok" or "another table"
    end
  )");
  struct Step {
    int objects;
    bool texture;
  };
  for (const Step& step : {Step{20000, true}, Step{12000, false}, Step{9000, true}}) {
    rt().runString("result = nil");
    ASSERT_TRUE(decodeFromScript(writeBundle({many(step.objects, step.texture)}))) << step.objects;
    if (step.texture) EXPECT_EQ(eval("check(" + std::to_string(step.objects) + ")"), "ok") << step.objects;
    else EXPECT_EQ(eval("result.info == nil and result.err ~= nil"), "true");
  }
}

TEST_F(MiscScript, ScriptDecoderInstalledWithInitRunsOnTheMainThread) {
  rt().runString(R"(
    calls = {}
    Misc.init(nil, nil, nil, function(data, w, h, out, bw, bh)
      calls[#calls + 1] = w .. "x" .. h .. " " .. bw .. "x" .. bh .. " " .. #data .. " " .. #out
      out[0] = 77
    end, nil)
  )");
  std::string path = writeBundle({{texture("astc", 8, 4, 54, pattern(32))}});
  ASSERT_TRUE(decodeFromScript(path));
  EXPECT_EQ(eval("result.err"), "nil");
  EXPECT_EQ(eval("table.concat(calls, ';')"), "8x4 4x4 32 16777216");
  EXPECT_EQ(eval("result.info.flag"), "true");
  EXPECT_EQ(eval("result.info.bytes[0]"), "77");

  // A decoder that raises fails the job with its message.
  rt().runString("Misc.init(nil, nil, nil, function() error('bad blocks') end, nil)");
  ASSERT_TRUE(decodeFromScript(path));
  EXPECT_EQ(eval("result.err:find('bad blocks') ~= nil and result.info == nil"), "true");
}

// Every kind of value a dictionary holds, there and back.
TEST_F(MiscScript, ListCrossesAsTablesOfValuesWithTheirTypeNames) {
  auto nested = std::make_shared<DescriptionDictionary>();
  nested->set("x", {"float", 1.5f});
  DescriptionDictionary dic;
  dic.set("id", {"SInt64", int64_t(-5)});
  dic.set("big", {"UInt64", uint64_t(1) << 63});
  dic.set("on", {"bool", true});
  dic.set("small", {"UInt8", uint8_t(200)});
  dic.set("name", {"string", std::string("n")});
  dic.set("pos", {"Vector3f", nested});
  auto info = std::make_shared<MiscINFO>();
  info->list = {dic};
  script::push(rt().state(), info);
  lua_setglobal(rt().state(), "made");
  EXPECT_EQ(eval("describe(made.list[1])"),
            "big=9223372036854775808ULL:UInt64 id=-5LL:SInt64 name=n:string on=true:bool pos={x=1.5:float}:Vector3f "
            "small=200:UInt8");

  rt().runString("copy = Misc.INFO.New(); copy.list = made.list");
  lua_getglobal(rt().state(), "copy");
  auto back = script::check<std::shared_ptr<MiscINFO>>(rt().state(), -1);
  lua_pop(rt().state(), 1);
  ASSERT_EQ(back->list.size(), 1u);
  const DescriptionDictionary& d = back->list[0];
  EXPECT_EQ(*d.find("id")->as<int64_t>(), -5);
  EXPECT_EQ(*d.find("big")->as<uint64_t>(), uint64_t(1) << 63);
  EXPECT_EQ(d.find("small")->type, "UInt8");
  EXPECT_EQ(*d.find("pos")->dictionary()->find("x")->as<double>(), 1.5);
  EXPECT_EQ(d.find("pos")->type, "Vector3f");
  EXPECT_EQ(d.find("__types"), nullptr);
}

// Dictionaries of one shape share their type names; one member of another type, another name or
// another count (at the top or nested) makes a shape of its own, in whatever order the shapes come.
// Built by a shape's Lua builder or member by member (more shapes than builders, a tree too wide for
// one), with names of any bytes, an empty dictionary and an absent nested one, the tables are alike.
TEST_F(MiscScript, EveryDictionaryOfAListKeepsItsOwnTypeNames) {
  auto of = [](std::vector<std::pair<std::string, DescriptionValue>> members) {
    DescriptionDictionary dic;
    for (auto& [name, value] : members) dic.set(name, value);
    return dic;
  };
  auto nested = [&](std::string type) {
    return std::make_shared<DescriptionDictionary>(of({{"x", {type, 1.0}}}));
  };
  auto odd = [&](int32_t v) {
    return of({{"it's \\ \"q\"\n", {"SInt32", v}}, {"z", {"Vector", std::shared_ptr<DescriptionDictionary>()}}});
  };
  std::vector<std::pair<std::string, DescriptionValue>> wide;
  for (int32_t i = 0; i < 130; ++i) wide.push_back({"m" + std::to_string(1000 + i), {"SInt32", i}});
  auto info = std::make_shared<MiscINFO>();
  info->list = {odd(7),
                of({}),
                of(wide),
                of({{"a", {"SInt32", int32_t(1)}}, {"p", {"Vector", nested("float")}}}),
                of({{"a", {"SInt32", int32_t(2)}}, {"p", {"Vector", nested("float")}}}),
                of({{"a", {"float", 3.0f}}, {"p", {"Vector", nested("double")}}}),
                of({{"b", {"SInt32", int32_t(4)}}}),
                of({{"a", {"SInt32", int32_t(5)}}, {"c", {"bool", true}}}),
                of({{"a", {"SInt32", int32_t(6)}}, {"p", {"Vector", nested("float")}}}),
                of({{"__types", {"SInt32", int32_t(9)}}}),
                odd(8)};
  script::push(rt().state(), info);
  lua_setglobal(rt().state(), "made");
  rt().runString("lines = {}; for i = 1, #made.list do lines[i] = describe(made.list[i]) end");
  EXPECT_EQ(eval("#lines"), "11");
  EXPECT_EQ(eval("table.concat(lines, '; ', 1, 2) .. '; ' .. table.concat(lines, '; ', 4, 9)"),
            "it's \\ \"q\"\n=7:SInt32 z={}:Vector; ; a=1:SInt32 p={x=1:float}:Vector; a=2:SInt32 p={x=1:float}:Vector; "
            "a=3:float p={x=1:double}:Vector; b=4:SInt32; a=5:SInt32 c=true:bool; a=6:SInt32 p={x=1:float}:Vector");
  EXPECT_EQ(eval("lines[11]"), "it's \\ \"q\"\n=8:SInt32 z={}:Vector");
  rt().runString("members = 0; for _ in pairs(made.list[3]) do members = members + 1 end");
  EXPECT_EQ(eval("members .. ' ' .. made.list[3].m1129 .. made.list[3].__types.m1000"), "131 129SInt32");
  // A member named like the types table gives way to it.
  EXPECT_EQ(eval("made.list[10].__types.__types"), "SInt32");
  EXPECT_EQ(eval("rawequal(made.list[4].__types, made.list[9].__types) and "
                 "rawequal(made.list[4].p.__types, made.list[5].p.__types) and "
                 "not rawequal(made.list[4].p.__types, made.list[6].p.__types)"),
            "true");
}

// Nesting converts at any depth the runtime's stack holds, and beyond that is a script error.
TEST_F(MiscScript, DeeplyNestedDictionariesConvertOrFailCleanly) {
  auto chain = [](int depth) {
    DescriptionDictionary dic;
    dic.set("leaf", {"SInt32", int32_t(depth)});
    for (int i = 0; i < depth; ++i) {
      DescriptionDictionary outer;
      outer.set("n", {"Node", std::make_shared<DescriptionDictionary>(std::move(dic))});
      dic = std::move(outer);
    }
    return dic;
  };
  for (int depth : {20, 60, 5000}) {
    auto info = std::make_shared<MiscINFO>();
    info->list = {chain(depth), chain(depth)};
    script::push(rt().state(), info);
    lua_setglobal(rt().state(), "made");
    rt().runString(R"(
      ok, got = pcall(function()
        local t = made.list[2]
        for _ = 1, 10000 do if t.n == nil then return t.leaf end t = t.n end
      end)
    )");
    if (depth < 5000) EXPECT_EQ(eval("tostring(ok) .. ' ' .. got"), "true " + std::to_string(depth));
    else EXPECT_EQ(eval("tostring(ok) .. ' ' .. got"), "false stack overflow (description dictionary nested too deep)");
  }
}

// Script decompressors serve LZMA bundles both on the worker (handed to the main thread) and when the
// bundle reader runs on the main thread itself.
TEST_F(MiscScript, ScriptStreamDecompressorsServeTheWorkerAndTheMainThread) {
  rt().runString(R"(
    sized = 0
    local helper = Codec.Compression.Lzma.SevenZipHelper
    Misc.init(nil, function(s) return helper.StreamDecompress(s) end,
              function(s, n) sized = sized + 1; return helper.StreamDecompress(s, n) end, nil, nil)
  )");
  Format6 lzma;
  lzma.blockFlags = {kLzma};
  engine::ByteBuffer bundle = writeFormat6({{"CAB-1", writeSerialized(fileOf({texture("t", 2, 2, 4, pattern(16))}))}}, lzma);
  std::string path = (dir_ / "lzma.bundle").string();
  testing_support::writeFile(path, asString(bundle));
  ASSERT_TRUE(decodeFromScript(path));
  EXPECT_EQ(eval("result.err"), "nil");
  EXPECT_EQ(eval("result.info.bytes.Length"), "16");
  EXPECT_EQ(eval("sized"), "1");

  BF onMain{engine::ByteBuffer(bundle)};
  EXPECT_EQ(onMain.MemoryAssetsFileList.size(), 1u);
  EXPECT_EQ(eval("sized"), "2");
}

TEST_F(MiscScript, SurfaceAndFileReads) {
  EXPECT_EQ(eval("Misc.New"), "nil");
  EXPECT_EQ(eval("Misc.MAX_BUFF_SIZE"), "8388608");
  EXPECT_EQ(eval("type(Misc.DEC(function() end)) .. type(Misc.DECH(function() end)) .. "
                 "type(Misc.CREATE_FILE(function() end))"),
            "userdatauserdatauserdata");
  EXPECT_EQ(eval("type(QX.BF.STREAM_DECOMPRESS(function() end)) .. type(QX.BF.STREAM_DECOMPRESS_SIZE(function() end))"),
            "userdatauserdata");
  EXPECT_EQ(eval("QX.BF.New"), "nil");

  testing_support::writeFile(dir_ / "note.txt", "hello");
  std::string file = (dir_ / "note.txt").string();
  rt().runString("got = nil; ok = misc:readFile('" + file + "', 'n', function(err, tag, bytes) got = {err, tag, bytes} end)");
  ASSERT_TRUE(waitFor("got ~= nil"));
  EXPECT_EQ(eval("tostring(got[1]) .. ' ' .. got[3]:ToString(5) .. ' ' .. got[3].Length .. ' ' .. got[2]"),
            "nil hello 8388608 n");
  rt().runString("got = nil; misc:readFileIntPtr('" + file + ".absent', 'p', function(err, tag, p, n) got = {err, p, n} end)");
  ASSERT_TRUE(waitFor("got ~= nil"));
  EXPECT_EQ(eval("got[1] .. ' ' .. tostring(got[2]) .. ' ' .. got[3]"), "not File.Exists nil 0");
}

}  // namespace
