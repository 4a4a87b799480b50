#include "bridge/DelegateFactory.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <utility>

#include "boot/LuaFileUtils.h"
#include "boot/ScriptSurface.h"
#include "package/AndroidZip.h"
#include "platform/android/Activity.h"
#include "platform/reader/PackageFixture.h"
#include "platform/script/Adapt.h"
#include "platform/script/Call.h"
#include "platform/script/CallbackValue.h"
#include "platform/script/ScriptTest.h"

namespace {

using script::check;
using script::push;

// The name is what the registry's error prints: "Delegate Outside<int> not register".
struct OutsideTag {
  static constexpr const char* name = "Outside<int>";
};
// A callback type that the registry does not know.
using Outside = script::Callback<OutsideTag, void, int32_t>;

// A host class for the tests: callers of callbacks of several kinds, and one callback-typed field.
struct Probe {
  // Being static, it outlives a single test and may hold a function of that test's Lua state. The
  // fixture therefore empties it in SetUp and again in TearDown, before the fixture object is
  // destroyed.
  static inline script::ActionInt held;
};

int l_invoke4(lua_State* L) {
  auto cb = check<script::ActionInt>(L, 1);
  if (cb) cb(check<int32_t>(L, 2));
  return 0;
}
int l_pred(lua_State* L) {
  push(L, check<script::PredicateInt>(L, 1)(check<int32_t>(L, 2)));
  return 1;
}
int l_cmp(lua_State* L) {
  push(L, check<script::ComparisonInt>(L, 1)(check<int32_t>(L, 2), check<int32_t>(L, 3)));
  return 1;
}
int l_validate(lua_State* L) {
  auto cb = check<script::ValidateInputCallback>(L, 1);
  push(L, cb(check<std::string>(L, 2), check<int32_t>(L, 3), check<char16_t>(L, 4)));
  return 1;
}
int l_raw(lua_State* L) {
  push(L, check<script::LuaFileRaw>(L, 1)(check<std::string>(L, 2)));
  return 1;
}
int l_stream(lua_State* L) {
  push(L, check<script::StreamDecompress>(L, 1)(std::make_shared<engine::MemoryStream>()));
  return 1;
}
int l_outside(lua_State* L) {
  check<Outside>(L, 1);
  return 0;
}
int l_sameWrapper(lua_State* L) {
  auto a = check<script::ActionInt>(L, 1), b = check<script::ActionInt>(L, 2);
  push(L, a.wrapper() && a.wrapper() == b.wrapper());
  return 1;
}
int l_fire(lua_State* L) {
  if (Probe::held) Probe::held(check<int32_t>(L, 1));
  return 0;
}

using K = script::Kind;
// held is the one entry with a setter: assigning a function, a {function, self} pair or nil from a
// script converts it, and reading it gives a callback object.
const script::Member probeMembers[] = {
    {"invoke4", K::Static, &l_invoke4},
    {"pred", K::Static, &l_pred},
    {"cmp", K::Static, &l_cmp},
    {"validate", K::Static, &l_validate},
    {"raw", K::Static, &l_raw},
    {"stream", K::Static, &l_stream},
    {"outside", K::Static, &l_outside},
    {"sameWrapper", K::Static, &l_sameWrapper},
    {"fire", K::Static, &l_fire},
    {"held", K::StaticField, &script::getter<&Probe::held>, &script::setter<&Probe::held>},
};

class DelegateFactoryTest : public script_test::ScriptTest {
 protected:
  // The statics are cleared first so that nothing from an earlier test is visible to the new
  // runtime. L() is used only after start(), and the classes are registered before any chunk names
  // them. f(1) appends "f1" to calls.
  void SetUp() override {
    Probe::held = {};
    LuaFileUtils::instance.reset();
    start();
    registerScriptSurface(L());
    script::registerClass(L(), {.name = "Probe", .kind = script::ClassKind::Static, .members = probeMembers});
    run("calls = {}\n"
        "function f(n) calls[#calls + 1] = 'f' .. tostring(n) end\n"
        "function g(n) calls[#calls + 1] = 'g' .. tostring(n) end\n");
  }
  void TearDown() override { Probe::held = {}; }

  // The reference has to hold the function by itself, since the stack slot it was taken from is
  // popped before returning.
  script::FunctionRef fn(const std::string& global) {
    lua_getglobal(L(), global.c_str());
    auto ref = script::FunctionRef::at(L(), -1);
    lua_pop(L(), 1);
    return ref;
  }
  // Each call overwrites the same global, so a function compiled earlier stays alive only through
  // the references and callbacks made from it.
  script::FunctionRef compile(const std::string& source) {
    run("__fn = " + source);
    return fn("__fn");
  }
};

TEST_F(DelegateFactoryTest, RegistersEveryTypeOnceInOrderAndRefillsOnASecondInit) {
  EXPECT_EQ(DelegateFactory::dict.size(), size_t(script::CALLBACK_TYPE_COUNT));
  // A display name used by two rows would collapse in the set and leave it smaller than the type
  // count.
  std::set<std::string> names;
  int expected = 1;
// Expanded once for each row of the list. The running counter demands that rows are numbered from
// 1 without gaps and in order.
#define ROW(row, Name, ...)                                                   \
  EXPECT_EQ(row, expected++);                                                 \
  names.insert(script::Name::displayName());                                  \
  EXPECT_TRUE(DelegateFactory::dict.contains(script::Name::type())) << #Name; \
  EXPECT_NE(script::CallbackSlots<script::Name>::create, nullptr) << #Name;
  LUAHOST_CALLBACK_TYPES(ROW)
#undef ROW
  EXPECT_EQ(names.size(), size_t(script::CALLBACK_TYPE_COUNT));
  // The registry is looked up by type, so these pairs have to be distinct C++ types and not
  // aliases of each other.
  static_assert(!std::is_same_v<script::DecCallback, script::DechCallback>);
  static_assert(!std::is_same_v<script::Action, script::LowMemoryCallback>);

  DelegateFactory::Init();
  EXPECT_EQ(DelegateFactory::dict.size(), size_t(script::CALLBACK_TYPE_COUNT));
}

TEST_F(DelegateFactoryTest, OneWrapperPerFunctionAndRemovalThroughEitherCallback) {
  // made() is a running total, so only the difference from here on means anything.
  uint64_t before = script::WrapperBase::made();
  run("local a = Script.Callback.ActionInt.New(f)\n"
      "local b = Script.Callback.ActionInt.New(f)\n"
      "assert(Probe.sameWrapper(a, b), 'one wrapper')\n"
      "Probe.held = a + g\n"
      "Probe.held = Probe.held - b\n"
      "Probe.fire(1)\n");
  EXPECT_EQ(script::WrapperBase::made() - before, 2u);  // f and g
  // held was f followed by g. Subtracting b removed f although b is another callback object than
  // a, because both share f's wrapper.
  EXPECT_EQ(global("table.concat(calls, ',')"), "g1");

  // Without self and with an absent self are two wrappers; the same self pair shares one.
  run("local t = {}\n"
      "assert(not Probe.sameWrapper(f, {f, nil}), 'self form apart')\n"
      "assert(Probe.sameWrapper({f, t}, {f, t}), 'same pair')\n"
      "assert(not Probe.sameWrapper({f, t}, {f, {}}), 'other self')\n");
}

// A field reassigned in a loop within one frame, cycling over a few functions and self pairs: each
// conversion is released once nothing holds it, so the registry and the wrapper cache stay small.
TEST_F(DelegateFactoryTest, ReassigningAFieldInALoopKeepsOneReferencePerFunction) {
  // i % 16 + 1 stays within 1 to 16, so 60000 assignments go over just 16 functions, each alone
  // and paired with t.
  run("local fs, t = {}, {}\n"
      "for i = 1, 16 do fs[i] = function() end end\n"
      "for i = 1, 30000 do Probe.held = fs[i % 16 + 1]; Probe.held = {fs[i % 16 + 1], t} end\n");
  // A fresh reference reuses a freed registry slot, so its number stays low. If each conversion
  // leaked one, it would be in the tens of thousands.
  EXPECT_LT(compile("function() end").ref(), 1000);
  EXPECT_LT(runtime_->wrapperCache().size(), 1000u);
  run("Probe.held = f\n"
      "Probe.fire(3)\n");
  EXPECT_EQ(global("table.concat(calls, ',')"), "f3");
}

TEST_F(DelegateFactoryTest, SelfFormPassesTheSelfTableFirst) {
  // An explicit nil self still takes the first parameter, which gives "nil6". Were it dropped, 6
  // would arrive as self and n would be missing.
  run("obj = {name = 'obj'}\n"
      "function obj.hit(self, n) calls[#calls + 1] = tostring(self and self.name) .. n end\n"
      "Probe.invoke4({obj.hit, obj}, 5)\n"
      "Script.Callback.ActionInt.New(obj.hit, nil)(6)\n"
      "Probe.held = Script.Callback.ActionInt.New(obj.hit, obj)\n"
      "Probe.fire(7)\n");
  EXPECT_EQ(global("table.concat(calls, ',')"), "obj5,nil6,obj7");
}

TEST_F(DelegateFactoryTest, NilGivesTheSharedNoOpOfEachResultKind) {
  uint64_t before = script::WrapperBase::made();
  run("assert(Probe.pred(nil, 1) == false)\n"
      "assert(Probe.cmp(nil, 1, 2) == 0)\n"
      "assert(Probe.validate(nil, 'a', 0, 65) == 0)\n"
      "assert(Probe.raw(nil, 'x') == nil)\n"
      "assert(Probe.stream(nil) == nil)\n"
      "Probe.invoke4(nil, 1)\n"
      "assert(Script.Callback.PredicateInt.New(nil)(3) == false)\n"
      "assert(Script.LuaFileUtils.EXISTS_FILE_PROXY(nil)('x') == false)\n");
  EXPECT_EQ(script::WrapperBase::made(), before);
  auto first = DelegateFactory::CreateDelegate<script::PredicateInt>({});
  EXPECT_TRUE(first == DelegateFactory::CreateDelegate<script::PredicateInt>({}));
  EXPECT_TRUE(first == DelegateFactory::CreateDelegate<script::PredicateInt>({}, {}));
  EXPECT_FALSE(first(1));
}

TEST_F(DelegateFactoryTest, ATypeOutsideTheRegistryIsNotRegistered) {
  // Raised through a script, the error gains the "Probe.outside: " prefix; the direct native call
  // below throws the bare text.
  EXPECT_EQ(error("Probe.outside(f)"), "Probe.outside: Delegate Outside<int> not register");
  try {
    DelegateFactory::CreateDelegate<Outside>(fn("f"));
    FAIL() << "created";
  } catch (const engine::HostError& e) {
    EXPECT_STREQ(e.what(), "Delegate Outside<int> not register");
  }
}

TEST_F(DelegateFactoryTest, RemovalTakesOnlyTheFirstMatchingEntry) {
  // The combination is f, g, f. Taking the first f leaves g, f, while taking the last would leave
  // f, g, so looking at entry 0 is enough to tell which one went.
  run("Probe.held = Script.Callback.ActionInt.New(f) + g + f\n"
      "Probe.held = Probe.held - f\n");
  ASSERT_EQ(Probe::held.entries().size(), 2u);
  EXPECT_TRUE(Probe::held.entries()[0].wrapper->luaFunction == fn("g"));

  // Not in the combination: unchanged.
  auto before = Probe::held;
  // The freshly compiled function is in no entry, so the result must equal the input.
  EXPECT_TRUE(DelegateFactory::RemoveDelegate(Probe::held, compile("function() end")) == before);

  // By callback: one of two entries over the same wrapper.
  auto a = DelegateFactory::CreateDelegate<script::ActionInt>(fn("g"));
  auto twice = a + a;
  EXPECT_EQ(DelegateFactory::RemoveDelegate(twice, a).entries().size(), 1u);

  // Native entries go by plain removal.
  int hits = 0;
  script::ActionInt native = [&](int32_t) { ++hits; };
  auto mixed = native + a + native;
  // The order is native, a, native, and the expected result still starts with native. So plain
  // removal takes the last match, whereas removal of a script function takes the first.
  auto rest = DelegateFactory::RemoveDelegate(mixed, native);
  ASSERT_EQ(rest.entries().size(), 2u);
  EXPECT_TRUE(rest.entries()[0].target == native.entries()[0].target);
}

TEST_F(DelegateFactoryTest, RemovalReleasesTheHandlesOnlyThroughTheDeferredQueue) {
  auto a = DelegateFactory::CreateDelegate<script::ActionInt>(fn("f"));
  // fn makes a new reference to the same function, so the match is by function and not by
  // reference.
  auto rest = DelegateFactory::RemoveDelegate(a, fn("f"));
  EXPECT_FALSE(rest);
  // Removal only queues the release. The handle is given up when flushReleases runs, which this
  // test calls by hand.
  EXPECT_EQ(runtime_->pendingReleases(), 1u);
  runtime_->flushReleases();
  EXPECT_EQ(runtime_->pendingReleases(), 0u);
  // The same function converted again gets a wrapper of its own.
  auto again = DelegateFactory::CreateDelegate<script::ActionInt>(fn("f"));
  // a is still in scope, so its wrapper is compared with the new one while both callbacks exist.
  EXPECT_NE(again.wrapper(), a.wrapper());
  again(2);
  EXPECT_EQ(global("table.concat(calls, ',')"), "f2");
}

TEST_F(DelegateFactoryTest, ArgumentTestAcceptsNilAndExactlyItsOwnType) {
  struct Case {
    const char* value;
    bool accepted;
  };
  // Only nil and finished callback objects of this type pass. A bare function or a {f} table is
  // refused here even though Probe.invoke4 would convert a function.
  const Case cases[] = {
      {"nil", true},
      {"Script.Callback.ActionInt.New(f)", true},
      {"Script.Callback.IntEventAction.New(f)", false},  // same signature, another type
      {"Script.Callback.PredicateInt.New(f)", false},
      {"f", false},
      {"{f}", false},
      {"3", false},
      {"Std.ByteArray.New(1)", false},
  };
  for (const Case& c : cases) {
    run(std::string("__v = ") + c.value);
    int top = lua_gettop(L());
    // The value is pushed so that index -1 refers to it; the saved top then drops it before the
    // next case.
    lua_getglobal(L(), "__v");
    EXPECT_EQ(DelegateFactory::Check_ActionInt(L(), -1), c.accepted) << c.value;
    lua_settop(L(), top);
  }
}

TEST_F(DelegateFactoryTest, PlusAndMinusOnCallbackObjects) {
  // both runs f then g, and left keeps only g. Removing the last entry yields a Lua nil and not an
  // empty callback object. In g + callback the left operand is a plain function, so the right
  // one's metamethod does the addition and g stays first.
  run("local a = Script.Callback.ActionInt.New(f)\n"
      "local both = a + g\n"
      "both(1)\n"
      "local left = both - a\n"
      "left(2)\n"
      "assert((left - g) == nil, 'nothing left')\n"
      "Probe.held = g + Script.Callback.ActionInt.New(f)\n"  // function on the left
      "Probe.fire(3)\n");
  EXPECT_EQ(global("table.concat(calls, ',')"), "f1,g1,g2,g3,f3");
}

// The field holding a callback may be replaced by the script the callback runs, alone or combined.
TEST_F(DelegateFactoryTest, ACallbackMayReplaceTheFieldItRunsFrom) {
  // The first handler replaces the field and then still calls f, so a running call must not depend
  // on the field for its life. In the combination the first entry clears the field, yet f after it
  // still runs and notes f3; the fire with 4 finds nothing to call.
  run("Probe.held = function(n) Probe.held = g; f(n) end\n"
      "Probe.fire(1)\n"
      "Probe.fire(2)\n"
      "Probe.held = Script.Callback.ActionInt.New(function(n) Probe.held = nil end) + f\n"
      "Probe.fire(3)\n"
      "Probe.fire(4)\n");
  EXPECT_EQ(global("table.concat(calls, ',')"), "f1,g2,f3");
}

// A moved-from callback is unset: it neither tests true nor reaches the script any more.
TEST_F(DelegateFactoryTest, AMovedFromCallbackIsUnset) {
  script::ActionInt a = DelegateFactory::CreateDelegate<script::ActionInt>(fn("f"));
  script::ActionInt b = std::move(a);
  EXPECT_FALSE(a);
  EXPECT_THROW(a(1), std::bad_function_call);
  b(2);
  // A moved-from callback can be assigned again and is then fully usable, which the call with 4
  // shows.
  a = std::move(b);
  EXPECT_FALSE(b);
  EXPECT_THROW(b(3), std::bad_function_call);
  a(4);
  EXPECT_EQ(global("table.concat(calls, ',')"), "f2,f4");
}

TEST_F(DelegateFactoryTest, StrictResultsAndScriptErrorsReachTheNativeCallerWithTheStackBalanced) {
  // Numbers truncate toward zero, a character is its 16-bit code.
  EXPECT_EQ(DelegateFactory::CreateDelegate<script::ComparisonInt>(compile("function(a, b) return -2.7 end"))(1, 2),
            -2);
  // 'A' is 65, and 65 + 1.9 = 66.9 truncates to 66, which is 'B'. Rounding would give 'C'.
  EXPECT_EQ(DelegateFactory::CreateDelegate<script::ValidateInputCallback>(
                compile("function(text, i, c) return c + 1.9 end"))("a", 0, u'A'),
            u'B');
  EXPECT_EQ(DelegateFactory::CreateDelegate<script::FuncIntInt>(compile("function(n) return n * 2 end"))(21), 42);

  // CreateDelegate is a template, so each row carries a lambda that fixes its callback type. The
  // message is searched for as a part of the error text.
  struct Case {
    const char* source;
    std::function<void(const script::FunctionRef&)> invoke;
    const char* message;
  };
  // Results are not coerced: 'yes' is true in a Lua condition but is no boolean here, nil does not
  // become 0, and a byte array does not pass as a stream.
  const Case cases[] = {
      {"function(n) error('boom ' .. n) end",
       [](auto& f) { DelegateFactory::CreateDelegate<script::ActionInt>(f)(3); }, "boom 3"},
      {"function(n) return 'yes' end",
       [](auto& f) { DelegateFactory::CreateDelegate<script::PredicateInt>(f)(1); },
       "Predicate<int>: the script function returned a string, boolean expected"},
      {"function(n) return nil end", [](auto& f) { DelegateFactory::CreateDelegate<script::FuncIntInt>(f)(1); },
       "returned a nil, number expected"},
      {"function(s) return Std.ByteArray.New(1) end",
       [](auto& f) { DelegateFactory::CreateDelegate<script::StreamDecompress>(f)(nullptr); },
       "returned a cdata, Std.MemoryStream expected"},
  };
  for (const Case& c : cases) {
    auto f = compile(c.source);
    // Measured after compile, so that the check below sees only what the failed call left on the
    // stack.
    int top = lua_gettop(L());
    try {
      c.invoke(f);
      ADD_FAILURE() << c.source << ": no error";
    } catch (const engine::HostError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    EXPECT_EQ(lua_gettop(L()), top) << c.source;
  }
}

// Outside any script a callback's error carries its traceback and counts as a script error; inside a
// script (Probe.invoke4 runs the callback) it goes on to the script around it, which may catch it.
TEST_F(DelegateFactoryTest, ACallbackErrorHasItsTracebackOutsideScriptsAndGoesOnToTheScriptInside) {
  const uint64_t before = script::scriptErrorCount();
  // pcall stands for the surrounding script. It catches the error, so the error count has to stay
  // where it was.
  run("ok, err = pcall(Probe.invoke4, function(n) error('inner ' .. n) end, 4)");
  EXPECT_EQ(global("ok"), "false");
  const std::string inner = global("err");
  EXPECT_NE(inner.find("inner 4"), std::string::npos) << inner;
  // Lua reports this text when a message handler itself fails, so its absence shows that the error
  // passed through the nested call intact.
  EXPECT_EQ(inner.find("error in error handling"), std::string::npos) << inner;
  EXPECT_EQ(script::scriptErrorCount(), before);

  auto cb = DelegateFactory::CreateDelegate<script::ActionInt>(compile("function(n) error('outer ' .. n) end"));
  for (int n = 1; n <= 2; ++n) {  // the second as the first: the error left nothing behind
    try {
      cb(n);
      ADD_FAILURE() << "no error";
    } catch (const engine::HostError& e) {
      const std::string m = e.what();
      EXPECT_NE(m.find("outer " + std::to_string(n) + "\nstack traceback:"), std::string::npos) << m;
    }
  }
  EXPECT_EQ(script::scriptErrorCount(), before + 2);
}

TEST_F(DelegateFactoryTest, BadInputIsAScriptErrorNamingTheClassAndMember) {
  struct Case {
    const char* source;
    const char* message;
  };
  // In the last case a and b share g's wrapper. Subtracting b from a + f removes g's entry and
  // releases its function, so a, which was never touched, can no longer be called.
  const Case cases[] = {
      {"Probe.invoke4(42, 1)", "Probe.invoke4: bad argument #1 (function or Callback<int> expected, got number)"},
      {"Probe.invoke4({nil, {}}, 1)", "Probe.invoke4: bad argument #1"},
      {"Probe.invoke4(Script.Callback.PredicateInt.New(f), 1)", "Probe.invoke4: bad argument #1"},
      {"Script.Callback.ActionInt.New(f, 5)", "ActionInt.New: bad argument #2 (table expected, got number)"},
      {"local _ = Script.Callback.ActionInt.New(f) + 5", "ActionInt.__add: bad argument #2"},
      {"local a, b = Script.Callback.ActionInt.New(g), Script.Callback.ActionInt.New(g)\n"
       "local rest = (a + f) - b\n"
       "Probe.invoke4(a, 1)",
       "Probe.invoke4: Callback<int>: the script function was released"},
  };
  for (const Case& c : cases) {
    int top = lua_gettop(L());
    // The streamed part is evaluated only when the check fails, and it then runs the chunk a
    // second time.
    EXPECT_NE(error(c.source).find(c.message), std::string::npos) << c.source << " -> " << error(c.source);
    EXPECT_EQ(lua_gettop(L()), top) << c.source;
  }
  // The stack inside the script stays usable after caught errors.
  run("for i = 1, 100 do pcall(Probe.invoke4, 42, 1) end\n"
      "assert(select('#', pcall(Probe.invoke4, f, 9)) == 1)\n");
  EXPECT_EQ(global("table.concat(calls, ',')"), "f9");
}

// The file loader's hooks set from scripts.
TEST_F(DelegateFactoryTest, LoaderHooksFromScripts) {
  auto loader = LuaFileUtils::New();
  run("seen = {}\n"
      "local loader = Script.LuaFileUtils.Instance\n"
      "loader.ReadFileProxy = function(name, size)\n"
      "  seen[#seen + 1] = tostring(name) .. ':' .. tostring(size)\n"
      "  size = 99\n"
      "  return Std.ByteArray.FromString('abc')\n"
      "end\n");
  int32_t size = 7;
  engine::Bytes bytes = loader->ReadFile("mod", size);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(engine::asText(*bytes, 3), "abc");
  EXPECT_EQ(size, 3);  // the buffer's length: the hook's own size = 99 is never written back

  run("local loader = Script.LuaFileUtils.Instance\n"
      "loader:AddSearchPath('p/?.lua')\n"
      "loader.ExistsFileProxy = Script.LuaFileUtils.EXISTS_FILE_PROXY(function(path) return path == 'p/mod.lua' end)\n"
      "loader.LuaFileRaw = Script.LuaFileUtils.LUA_FILE_RAW(function(name) return name == 'alias' and 'mod' or name end)\n");
  size = 1;
  loader->ReadFile("alias", size);
  EXPECT_EQ(global("table.concat(seen, ',')"), "nil:7,p/mod.lua:1");
  // A name hook that gives no name, the no-op one or a function returning nil, leaves the name alone.
  for (const char* hook : {"Script.LuaFileUtils.LUA_FILE_RAW(nil)", "function() return nil end"}) {
    run(std::string("seen = {} Script.LuaFileUtils.Instance.LuaFileRaw = ") + hook + "\n");
    size = 1;
    loader->ReadFile("mod", size);
    EXPECT_EQ(global("table.concat(seen, ',')"), "p/mod.lua:1") << hook;
  }
  EXPECT_EQ(global("type(Script.LuaFileUtils.Instance.ReadFileProxy)"), "userdata");

  // nil clears a hook: the loader is back to its own search.
  run("local loader = Script.LuaFileUtils.Instance\n"
      "loader.ReadFileProxy = nil loader.ExistsFileProxy = nil loader.LuaFileRaw = nil\n"
      "assert(loader.ReadFileProxy == nil)\n");
  EXPECT_FALSE(loader->ReadFileProxy);
  EXPECT_FALSE(loader->ExistsFileProxy);
  EXPECT_FALSE(loader->LuaFileRaw);
  EXPECT_NE(error("Script.LuaFileUtils.Instance.ExistsFileProxy = 3").find("LuaFileUtils.ExistsFileProxy: bad argument"),
            std::string::npos);
}

TEST_F(DelegateFactoryTest, AndroidZipUnzipTakesAScriptCompletion) {
  testing_support::TempDir pkg;
  package_fixture::writePackage(pkg / "game.apk", {{"assets/cfg", "1.0.7"}});
  android::Activity::setPackageResourcePath((pkg / "game.apk").string());
  AndroidZip::init(true);
  auto& zip = engine_.createObject("Zip").addComponent<AndroidZip>();
  // lua_setglobal pops the pushed component, so the stack is level again.
  push(L(), &zip);
  lua_setglobal(L(), "zip");
  run("zip:unzip('cfg', false, nil, function(path, err, bytes)\n"
      "  result = path .. '|' .. err .. '|' .. bytes:ToString(5)\n"
      "end)\n");
  // The completion sets result during a later frame, so frames are run until the global is no
  // longer nil.
  ASSERT_TRUE(testing_support::runFramesUntil(engine_, [&] { return global("result") != "nil"; }));
  // The error part is empty on success, and ToString(5) covers all five bytes of "1.0.7".
  EXPECT_EQ(global("result"), "cfg||1.0.7");
  // The wrong completion type is reported by the call itself, and the argument number does not
  // count self.
  EXPECT_NE(error("zip:unzip('cfg', false, nil, 5)").find("AndroidZip.unzip: bad argument #4"), std::string::npos);
}

}  // namespace
