/*
 * Checks the binding layer between C++ and Lua from both sides: small host classes are registered
 * with a fresh state, then scripts build, read, write and call them while native code pushes
 * objects in and reads them back. The fixture registers a plain class owned through shared_ptr, a
 * nested class, a scene component and a static library. Scripts leave their results in globals,
 * since locals end with their chunk, and the inherited helpers turn results and errors into text
 * to compare. Counter's static members outlive a Lua state, so tests set the ones they depend on
 * and TearDown clears the shared instance.
 */
#include "platform/script/Adapt.h"
#include "platform/script/Binder.h"
#include "platform/script/Value.h"
#include "ScriptTest.h"

namespace script_test {
namespace {

using script::check;
using script::push;

// The plain class, held by shared_ptr on both sides. Make it through its default constructor: the
// implicit copy constructor would not raise `alive`, yet the copy's destructor would lower it.
struct Counter {
  // Objects constructed minus objects destroyed. Tests compare it with an earlier reading rather
  // than with zero, as other tests may have left it at another value.
  static inline int alive = 0;
  static inline int32_t limit = 10;
  // Null until a test sets it, and a null pointer reaches scripts as nil. While set, it is an
  // owner of its own, beside the script's userdata.
  static inline std::shared_ptr<Counter> instance;
  int value = 0;
  std::string name = "c";
  Counter() { ++alive; }
  ~Counter() { --alive; }
  void rename(const std::string& n) { name = n; }
};

// Needs no content: it is registered without a constructor or members, to show a class that sits
// inside another class's table and has no New.
struct Inner {};

// Owned by the scene object it is added to, not by its userdata. Scripts reach `hits` both through
// the method Hit and as a field, so the two must agree.
struct Widget : engine::Component {
  int hits = 0;
};

// The shared_ptr moves into the userdata, which is then the sole owner: collecting it destroys the
// Counter. The returned 1 is the number of Lua results.
int l_newCounter(lua_State* L) {
  push(L, std::make_shared<Counter>());
  return 1;
}

// add(n) | add(s) | add(a, b)
int l_add(lua_State* L) {
  // Self takes stack slot 1, so the script's own arguments start at slot 2. Error messages count
  // from the argument after self, which makes slot 2 "argument #1".
  Counter& c = script::self<Counter>(L);
  // A match needs the right count as well as the right types: add(3, 4) must not stop at the
  // one-number form, which would add 3, but reach the last form, which adds 3 * 4 = 12.
  if (script::takes<int>(L)) c.value += check<int>(L, 2);
  else if (script::takes<std::string>(L)) c.name += check<std::string>(L, 2);
  else if (script::takes<int, int>(L)) c.value += check<int>(L, 2) * check<int>(L, 3);
  else script::noOverload(L);
  return 0;
}

// A static function has no self, so its arguments start at slot 1. C++ leaves open which operand
// of + is evaluated first, so with two bad arguments either could be reported; the cases below
// spoil one at a time.
int l_describe(lua_State* L) {
  push(L, check<std::string>(L, 1) + "#" + std::to_string(check<int>(L, 2)));
  return 1;
}

// With an argument, the error names its member itself, as host classes' errors do.
int l_fail(lua_State* L) {
  // A missing argument counts as false, so Counter.fail() throws the bare text. Both forms must
  // reach the script as "Counter.fail: the logic refused": the name is added where it is missing
  // and not doubled where it is there.
  throw engine::HostError(lua_toboolean(L, 1) ? "Counter.fail: the logic refused" : "the logic refused");
}

// A getter written by hand instead of through script::getter. It pushes whatever the pointer holds
// at the time of the read, so scripts see a replaced instance at once.
int l_instance(lua_State* L) {
  push(L, Counter::instance);
  return 1;
}

// The string comes first on purpose for the error tests: when `n` is refused, the text has already
// been read and must still be released.
std::string join(const std::string& text, int32_t n) { return text + std::to_string(n); }
// 4611686018427387903 is the largest argument whose double still fits: it gives
// 9223372036854775806, one below the int64 maximum.
int64_t twiceBig(int64_t v) { return v * 2; }
// Tested with 18446744073709551614, which lies beyond the signed range, so a detour through int64
// or a double would change the printed result.
uint64_t plusOne(uint64_t v) { return v + 1; }

// A field entry without a setter is read-only, as `name` and `Instance` are here. The array has
// static storage, so it is still there when a class is completed long after its registration.
const script::Member counterMembers[] = {
    {"add", script::Kind::Method, &l_add},
    {"rename", script::Kind::Method, &script::adapt<&Counter::rename>},
    {"Describe", script::Kind::Static, &l_describe},
    {"fail", script::Kind::Static, &l_fail},
    {"Join", script::Kind::Static, &script::adapt<&join>},
    {"twiceBig", script::Kind::Static, &script::adapt<&twiceBig>},
    {"plusOne", script::Kind::Static, &script::adapt<&plusOne>},
    {"value", script::Kind::Field, &script::getter<&Counter::value>, &script::setter<&Counter::value>},
    {"name", script::Kind::Field, &script::getter<&Counter::name>},
    {"limit", script::Kind::StaticField, &script::getter<&Counter::limit>, &script::setter<&Counter::limit>},
    {"Instance", script::Kind::StaticField, &l_instance},
};

// On a destroyed component self<Widget> raises before the increment, so no freed object is written
// to.
int l_hit(lua_State* L) {
  ++script::self<Widget>(L).hits;
  return 0;
}

const script::Member widgetMembers[] = {
    {"Hit", script::Kind::Method, &l_hit},
    {"hits", script::Kind::Field, &script::getter<&Widget::hits>, &script::setter<&Widget::hits>},
};

// Keeps registration apart from SetUp so that a test can start over with a new state halfway
// through. Restarting does not reset Counter's static members.
class BinderTest : public ScriptTest {
 protected:
  void SetUp() override { startAndRegister(); }
  void startAndRegister() {
    start();
    // `construct` is what gives the class its New. Inner below leaves it out and so has none.
    script::registerClass(L(), {.name = "Counter",
                                .kind = script::ClassKind::Plain,
                                .type = script::typeOf<Counter>(),
                                .construct = &l_newCounter,
                                .members = counterMembers});
    // Naming "Counter" as the table nests the class, so it is found, and prints itself, as
    // Counter.Inner.
    script::registerClass(L(), {.name = "Inner", .table = "Counter", .type = script::typeOf<Inner>()});
    // The table may be a dotted path. Messages use both names: members are reported as
    // "Widget.hits", the object itself as "Test.UI.Widget". `component` supplies what AddComponent
    // and GetComponent need for this type.
    script::registerClass(L(), {.name = "Widget",
                                .table = "Test.UI",
                                .kind = script::ClassKind::Component,
                                .type = script::typeOf<Widget>(),
                                .members = widgetMembers,
                                .component = script::componentOps<Widget>()});
    script::registerClass(L(), {.name = "Zip", .table = "Test.Codec", .kind = script::ClassKind::Static});
  }
  // The instance is static and would otherwise live on into the next test, where
  // ClassWideFieldsAreLive expects its first read to give nil.
  void TearDown() override { Counter::instance.reset(); }
};

TEST_F(BinderTest, ClassTablesSitInTheirTablesAndAnswerTostring) {
  EXPECT_EQ(global("Counter"), "Counter");
  EXPECT_EQ(global("Counter.Inner"), "Counter.Inner");
  EXPECT_EQ(global("Test.UI.Widget"), "Test.UI.Widget");
  // Not registered by this fixture: the byte array class comes with the state that start() sets
  // up.
  EXPECT_EQ(global("Std.ByteArray"), "Std.ByteArray");
  // A static library has no New and no __tostring.
  EXPECT_EQ(global("getmetatable(Test.Codec.Zip).__tostring"), "nil");
  EXPECT_EQ(global("Test.Codec.Zip.New"), "nil");
  EXPECT_EQ(global("Counter.Inner.New"), "nil") << "plain without constructor";
  run("__c = Counter.New()");
  EXPECT_EQ(global("__c.name"), "c");
  // The text ends in an address that differs between runs, so just the part before it is compared.
  EXPECT_NE(global("__c").find("Counter: 0x"), std::string::npos);
}

// A class's tables are made on its first use; whichever use comes first, the class is all there.
TEST_F(BinderTest, AClassIsCompleteOnItsFirstUseWhateverItIs) {
  struct Case {
    const char* first;      // the first thing done with Counter in a fresh state
    bool pushedFromNative;  // an object of it handed over by native code before
  };
  const Case cases[] = {
      {"return Counter.limit", false},
      {"Counter.limit = 6", false},
      {"return tostring(Counter)", false},
      {"return Counter.Describe('a', 1)", false},
      {"return Counter.New().value", false},
      {"return __c.name", true},
      {"return getmetatable(Counter) ~= nil", false},
  };
  for (const Case& c : cases) {
    // A class is completed once per state, so each case needs a state of its own. The 7 keys
    // counted below are Describe, fail, Join, twiceBig, plusOne, New and Inner; `limit` and
    // `Instance` are not among them.
    startAndRegister();
    Counter::limit = 5;
    // Class functions are in the class table from the start, as pairs and rawget see them.
    EXPECT_EQ(global("(function() local n = 0 for _ in pairs(Counter) do n = n + 1 end return n end)()"), "7")
        << c.first;
    EXPECT_EQ(global("type(rawget(Counter, 'Describe'))"), "function");
    // Here the push itself is the first use: native code hands over an object before any script
    // has made one or read a class-wide field.
    if (c.pushedFromNative) {
      push(L(), std::make_shared<Counter>());
      lua_setglobal(L(), "__c");
    }
    EXPECT_EQ(error(c.first), "") << c.first;
    // Shows that the first use also took effect: the assigning case must leave 6, while the others
    // still see the 5 set above. Building a std::string makes this compare the characters, not two
    // pointers.
    EXPECT_EQ(global("Counter.limit"), c.first == std::string("Counter.limit = 6") ? "6" : "5") << c.first;
    EXPECT_EQ(global("tostring(Counter)"), "Counter");
    EXPECT_EQ(global("Counter.Describe('a', 1)"), "a#1");
    EXPECT_EQ(global("rawget(Counter, 'limit')"), "nil") << "class-wide fields stay out of the table";
    // Runs the methods after each kind of first use: value goes 0 + 2 and the name "c" is replaced
    // by "z", giving "2z".
    run("__d = Counter.New(); __d:add(2); __d:rename('z')");
    EXPECT_EQ(global("__d.value .. __d.name"), "2z") << c.first;
    EXPECT_NE(error("__d.nope = 1").find("Counter has no field 'nope'"), std::string::npos);
    EXPECT_NE(error("Counter.Instance = 1").find("Counter.Instance is read-only"), std::string::npos);
    EXPECT_EQ(global("Counter.Inner"), "Counter.Inner");
    EXPECT_EQ(global("getmetatable(Test.Codec.Zip).__tostring"), "nil");
  }
}

// A class registered twice over one table, both times before its first use, ends as one registered
// at once would: class functions of both, the later one's fields.
TEST_F(BinderTest, AClassCompletedByASecondRegistrationHasBothParts) {
  // Entries chosen so that it shows which registration won. Describe points at another function
  // here, so "a#2" below proves the first one stayed; `limit` has no setter here, so the refused
  // write proves the later field replaced the writable one.
  static const script::Member more[] = {
      {"Describe", script::Kind::Static, &l_instance},  // the first of a name stays
      {"Join2", script::Kind::Static, &script::adapt<&join>},
      {"limit", script::Kind::StaticField, &script::getter<&Counter::limit>},
  };
  script::registerClass(L(), {.name = "Counter", .kind = script::ClassKind::Plain, .type = script::typeOf<Counter>(),
                              .construct = &l_newCounter, .members = more});
  Counter::limit = 8;
  EXPECT_EQ(global("Counter.limit"), "8");
  EXPECT_EQ(global("Counter.Describe('a', 2) .. Counter.Join2('b', 3)"), "a#2b3");
  EXPECT_NE(error("Counter.limit = 1").find("Counter.limit is read-only"), std::string::npos);
  EXPECT_EQ(global("tostring(Counter)"), "Counter");
}

TEST_F(BinderTest, ReadOnlyFieldsRejectWrites) {
  // The instance must exist for the last check, which reads its name to show that the refused
  // write left it in place.
  Counter::instance = std::make_shared<Counter>();
  EXPECT_NE(error("Counter.Instance = Counter.New()").find("Counter.Instance is read-only"), std::string::npos);
  EXPECT_NE(error("local c = Counter.New(); c.name = 'x'").find("Counter.name is read-only"), std::string::npos);
  EXPECT_NE(error("local c = Counter.New(); c.nope = 1").find("Counter has no field 'nope'"), std::string::npos);
  EXPECT_EQ(global("Counter.Instance.name"), "c");
}

TEST_F(BinderTest, ClassWideFieldsAreLive) {
  Counter::limit = 3;
  EXPECT_EQ(global("Counter.limit"), "3");
  Counter::limit = 4;
  EXPECT_EQ(global("Counter.limit"), "4");
  // The setter stores an int32_t, so 7.9 loses its fraction; the C++ variable is read directly to
  // show that the write reached it.
  run("Counter.limit = 7.9");
  EXPECT_EQ(Counter::limit, 7) << "numbers are truncated toward zero";
  EXPECT_EQ(global("rawget(Counter, 'limit')"), "nil") << "never copied into the table";
  // Instance reads give the current object each time.
  EXPECT_EQ(global("Counter.Instance"), "nil");
  Counter::instance = std::make_shared<Counter>();
  EXPECT_EQ(global("Counter.Instance ~= nil"), "true");
}

TEST_F(BinderTest, OverloadsChooseByCountAndType) {
  // value becomes 0 + 2 + 3 * 4 = 14, and the name "c" grows to "cx".
  run("__c = Counter.New(); __c:add(2); __c:add('x'); __c:add(3, 4)");
  EXPECT_EQ(global("__c.value"), "14");
  EXPECT_EQ(global("__c.name"), "cx");
  // The listed types leave out self: just the boolean the script passed is named.
  EXPECT_EQ(error("__c:add(true)"), "Counter.add: no overload takes (boolean)");
}

TEST_F(BinderTest, ArgumentErrorsNameClassAndMember) {
  struct Case {
    const char* code;
    const char* message;
  };
  // The messages are compared whole, since scripts' authors rely on them. With '.' instead of ':'
  // the string 'x' lands in the self slot, hence "bad self". The range cases sit one step outside
  // int32: 2^31 above and -2^31 - 1 below.
  const Case cases[] = {
      {"Counter.Describe(nil, 1)", "Counter.Describe: bad argument #1 (string expected, got nil)"},
      {"Counter.Describe('a')", "Counter.Describe: bad argument #2 (number expected, got no value)"},
      {"Counter.New():rename(5 > 4)", "Counter.rename: bad argument #1 (string expected, got boolean)"},
      {"Counter.New().rename('x')", "Counter.rename: bad self (Counter expected, got string; call methods with ':')"},
      {"Counter.New().value = 'q'", "Counter.value: bad argument #1 (number expected, got string)"},
      {"Counter.fail()", "Counter.fail: the logic refused"},
      {"Counter.fail(true)", "Counter.fail: the logic refused"},
      // Whole numbers beyond 32 bits are refused rather than wrapped.
      {"Counter.Describe('a', 2^31)",
       "Counter.Describe: bad argument #2 (number from -2147483648 to 2147483647 expected, got 2147483648)"},
      {"Counter.New().value = -2^31 - 1",
       "Counter.value: bad argument #1 (number from -2147483648 to 2147483647 expected, got -2147483649)"},
  };
  for (const Case& c : cases) EXPECT_EQ(error(c.code), c.message) << c.code;
  // A fraction is cut off rather than refused, and -2^31 itself, the lowest int32, is still
  // accepted.
  EXPECT_EQ(global("Counter.Describe('a', 2.7)"), "a#2");
  EXPECT_EQ(global("Counter.Describe('a', -2^31)"), "a#-2147483648");
  // A contained error leaves the state usable.
  EXPECT_EQ(global("select(2, pcall(Counter.fail))"), "Counter.fail: the logic refused");
}

// Every kind of binding error reaches the script with its message once the C++ frames that made it are
// gone: under LeakSanitizer nothing is left of a half-read argument list, a message or a module search.
TEST_F(BinderTest, EveryKindOfBindingErrorKeepsItsMessageAndLeavesNothingBehind) {
  // 200 characters are more than common std::string implementations keep inside the object, so a
  // copy that is not released shows up as a heap leak.
  run("__long = string.rep('x', 200); __c = Counter.New()");
  const std::string longText(200, 'x');
  struct Case {
    std::string code, message;
  };
  const Case cases[] = {
      // The first argument, a long string, is read before the second fails.
      {"Counter.Join(__long, 'y')", "Counter.Join: bad argument #2 (number expected, got string)"},
      {"__c:add(__long, true)", "Counter.add: no overload takes (string, boolean)"},
      {"__c.name = __long", "Counter.name is read-only"},
      {"Counter.Instance = __long", "Counter.Instance is read-only"},
      {"__c[__long] = 1", "Counter has no field '" + longText + "'"},
      {"__c[true] = 1", "Counter: cannot assign a boolean key"},
      {"Counter.fail(__long)", "Counter.fail: the logic refused"},
  };
  // Taken before the errors and compared at the end: a failed call that left a value on the Lua
  // stack would raise the top.
  const int top = lua_gettop(L());
  // Repeating the cases shows that an error changes nothing the next one depends on: the same code
  // must give the same message in each round.
  for (int round = 0; round < 3; ++round)
    for (const Case& c : cases) EXPECT_EQ(error(c.code), c.message) << c.code;
  const std::string missing = "cannot open no/such/" + longText + ": No such file or directory";
  // Dots in the module name become slashes in the path. Only the start of the message is compared,
  // so more text may follow it.
  EXPECT_EQ(error("require('no.such.' .. __long)").substr(0, missing.size()), missing);
  EXPECT_EQ(global("Counter.Join(__long, 7) == __long .. '7'"), "true");
  EXPECT_EQ(lua_gettop(L()), top);
}

TEST_F(BinderTest, ComponentClassesHaveNoNewAndMakeNothing) {
  // An object without components is there to reveal a stray one: the refused New must not have
  // attached a Widget to it.
  engine::SceneObject& obj = engine_.createObject("holder");
  EXPECT_EQ(global("Test.UI.Widget.New"), "nil");
  EXPECT_NE(error("Test.UI.Widget.New()"), "");
  EXPECT_TRUE(obj.components().empty());
  EXPECT_EQ(global("Engine.SceneObject.Find('holder'):GetComponent(Test.UI.Widget)"), "nil");
}

TEST_F(BinderTest, ComponentsAreAddedFoundAndComparedByTheirEngineObject) {
  engine_.createObject("holder");
  // Hit raises hits to 1 and the script adds 10, so C++ must read 11. Asking for the same class
  // twice gives the identical userdata; asking through Engine.Component gives another one, equal
  // by == because both stand for one engine object.
  run(R"(
    local o = Engine.SceneObject.Find('holder')
    __w = o:AddComponent(Test.UI.Widget)
    __w:Hit(); __w.hits = __w.hits + 10
    __same = rawequal(o:GetComponent(Test.UI.Widget), __w)
    __eq = o:GetComponent(Engine.Component) == __w      -- another userdata of the same object
    __owner = __w.sceneObject == o and __w.sceneObject.name
  )");
  auto* w = engine_.find("holder")->getComponent<Widget>();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->hits, 11);
  EXPECT_EQ(global("__same"), "true");
  EXPECT_EQ(global("__eq"), "true");
  EXPECT_EQ(global("__owner"), "holder");
  // `enabled` is not in widgetMembers, yet it works through a Widget and reaches the engine's own
  // flag.
  run("__w.enabled = false");
  EXPECT_FALSE(w->enabled());
  EXPECT_NE(error("Engine.SceneObject.Find('holder'):AddComponent(Counter)").find("component class expected"),
            std::string::npos);
}

TEST_F(BinderTest, DestroyedComponentRaisesNamingTheMember) {
  engine::SceneObject& obj = engine_.createObject("holder");
  Widget& w = obj.addComponent<Widget>();
  // Pushes a plain pointer: the scene object keeps ownership and the userdata merely refers to the
  // component.
  push(L(), &w);
  lua_setglobal(L(), "__w");
  engine_.destroy(w);
  // The checks come after a frame has run, because destroy() alone is not relied on to finish the
  // removal. Don't touch `w` from here on. Reading a member raises, while tostring still answers,
  // so a stale object can be printed.
  engine_.runFrame();
  EXPECT_EQ(error("return __w.hits"), "Widget.hits: the Test.UI.Widget object was destroyed");
  EXPECT_EQ(error("__w:Hit()"), "Widget.Hit: the Test.UI.Widget object was destroyed");
  EXPECT_EQ(global("__w"), "Test.UI.Widget: destroyed");
}

// The boxes of scene objects hold a handle: a destroyed object's handle slot, taken again by the next
// object, names that object alone, and an object seen through two classes keeps one box in each.
TEST_F(BinderTest, ADestroyedObjectsSlotTakenAgainNamesOnlyTheNewObject) {
  // The globals keep the old userdata alive past the object's end, so that they can be compared
  // with their successors.
  run(R"(
    local first = Engine.SceneObject.New('first')
    __first = first
    __firstWidget = first:AddComponent(Test.UI.Widget)
    Engine.SceneObject.Destroy(first)
  )");
  // Lets the destruction finish before the next object is made, so that its slot can be taken
  // again.
  engine_.runFrame();
  // Both rawequal and ~= are tried, since equality of two userdata can be decided by a metamethod.
  // The `do` block ends the scope of `kept` before the collections, leaving the scene as the
  // object's holder.
  run(R"(
    local second = Engine.SceneObject.New('second')
    local w = second:AddComponent(Test.UI.Widget)
    __distinct = not rawequal(__first, second) and __first ~= second and __firstWidget ~= w
    __second = second.name
    __one = rawequal(second:GetComponent(Engine.Component), second:GetComponent(Engine.Component)) and
            rawequal(second:GetComponent(Test.UI.Widget), w) and second:GetComponent(Engine.Component) == w
    do local kept = Engine.SceneObject.New('kept') end
    collectgarbage(); collectgarbage()
    __kept = Engine.SceneObject.Find('kept').name
  )");
  EXPECT_EQ(global("__distinct"), "true");
  EXPECT_EQ(global("__second"), "second");
  EXPECT_EQ(global("__one"), "true");
  EXPECT_EQ(global("__kept"), "kept") << "a collected box leaves its object in the scene";
  EXPECT_EQ(global("__first"), "Engine.SceneObject: destroyed");
  EXPECT_EQ(error("return __first.name"), "SceneObject.name: the Engine.SceneObject object was destroyed");
  EXPECT_EQ(error("__firstWidget:Hit()"), "Widget.Hit: the Test.UI.Widget object was destroyed");
}

TEST_F(BinderTest, OneUserdataPerObjectAndPlainObjectsOwnedByIt) {
  auto c = std::make_shared<Counter>();
  Counter::instance = c;
  EXPECT_EQ(global("rawequal(Counter.Instance, Counter.Instance)"), "true");
  // Follows the object's life without prolonging it. Once both C++ pointers are reset, the
  // userdata is the last owner.
  std::weak_ptr<Counter> weak = c;
  Counter::instance.reset();
  c.reset();
  EXPECT_FALSE(weak.expired()) << "the userdata held by the cache's value still owns it";
  // No script variable refers to the userdata now, so it goes, and the Counter with it. A cache
  // that held its userdata strongly would keep `weak` from ever expiring.
  runtime_->collectGarbage();
  runtime_->collectGarbage();
  EXPECT_TRUE(weak.expired());

  // Measured just before the loop, so that Counters alive for other reasons don't count: the 50
  // unreferenced ones must all be gone again.
  int before = Counter::alive;
  run("for i = 1, 50 do Counter.New() end");
  runtime_->collectGarbage();
  EXPECT_EQ(Counter::alive, before);
}

// Coroutines find the state's bookkeeping through its registry, also in a state made after another
// closed (the old one's must not be taken for it).
TEST_F(BinderTest, ACoroutineSeesTheSameObjectsAsTheMainThread) {
  // This local name hides script::check within the test.
  const char* check = "rawequal(Counter.Instance, coroutine.wrap(function() return Counter.Instance end)())";
  Counter::instance = std::make_shared<Counter>();
  EXPECT_EQ(global(check), "true");
  // The old state is closed before the new one is made. In the new state a coroutine then makes
  // the first access, before the main thread has touched the class; the instance itself survives,
  // being static.
  runtime_.reset();
  startAndRegister();
  EXPECT_EQ(global("coroutine.wrap(function() return tostring(Counter.Instance):match('^Counter') end)()"),
            "Counter");
  EXPECT_EQ(global(check), "true");
}

TEST_F(BinderTest, ByteArrayIndexingIsZeroBasedAndBoundsChecked) {
  // Element 1 is left unset and must read as 0. With length 3 the valid indices are 0 to 2, so the
  // cases below try 3 and -1.
  run("__a = Std.ByteArray.New(3); __a[0] = 255; __a[2] = 7");
  EXPECT_EQ(global("#__a .. ',' .. __a.Length .. ',' .. __a[0] .. ',' .. __a[1] .. ',' .. __a[2]"), "3,3,255,0,7");
  struct Case {
    const char* code;
    const char* part;
  };
  const Case cases[] = {
      {"return __a[3]", "index 3 out of range (length 3)"},
      {"return __a[-1]", "index -1 out of range (length 3)"},
      {"__a[3] = 1", "index 3 out of range (length 3)"},
      {"__a[0] = 256", "value 256 is not a byte"},
      {"__a[0] = -1", "value -1 is not a byte"},
      {"Std.ByteArray.New(-1)", "bad length -1"},
      {"__a:ToString(4)", "length 4 out of range"},
  };
  for (const Case& c : cases) EXPECT_NE(error(c.code).find(c.part), std::string::npos) << c.code << " -> " << error(c.code);
  // ToString takes a length: 4 of the 5 bytes give "hell". An embedded zero byte does not end the
  // string, so 'a\0b' counts 3.
  EXPECT_EQ(global("Std.ByteArray.FromString('hello'):ToString(4)"), "hell");
  EXPECT_EQ(global("#Std.ByteArray.FromString('a\\0b')"), "3");

  // Host buffers come through as the same object and share their bytes.
  engine::Bytes b = engine::bytesFrom("xyz");
  // Pushed twice to show that one buffer has one script object; the write through __b then changes
  // the host's own bytes, as 65 is 'A'.
  push(L(), b);
  lua_setglobal(L(), "__b");
  push(L(), b);
  lua_setglobal(L(), "__b2");
  run("__b[0] = 65");
  EXPECT_EQ((*b)[0], 'A');
  EXPECT_EQ(global("rawequal(__b, __b2)"), "true");
  lua_getglobal(L(), "__b");
  EXPECT_EQ(check<engine::Bytes>(L(), -1), b);
  lua_pop(L(), 1);
  // A buffer handed over by its only holder is a new object; once native code has taken it back, a
  // push of it finds that object again.
  script::pushByteArray(L(), engine::bytesFrom("fresh"));
  lua_setglobal(L(), "__f");
  lua_getglobal(L(), "__f");
  // `taken` shares the buffer that the script object owns, so pushing it must find __f again
  // instead of making a second object.
  engine::Bytes taken = check<engine::Bytes>(L(), -1);
  lua_pop(L(), 1);
  push(L(), taken);
  lua_setglobal(L(), "__f2");
  EXPECT_EQ(global("rawequal(__f, __f2) and __f2:ToString()"), "fresh");
  // The same round trip for a stream: handed over, taken back, pushed again, still one object.
  script::pushMemoryStream(L(), std::make_shared<engine::MemoryStream>(engine::ByteBuffer{1, 2}));
  lua_setglobal(L(), "__s");
  lua_getglobal(L(), "__s");
  auto stream = check<std::shared_ptr<engine::MemoryStream>>(L(), -1);
  lua_pop(L(), 1);
  push(L(), stream);
  lua_setglobal(L(), "__s2");
  EXPECT_EQ(global("rawequal(__s, __s2) and __s2.Length"), "2");
  run("__f, __f2, __s, __s2 = nil, nil, nil, nil");

  // Indices and values are truncated toward zero; boxed integers index too.
  run("__a[1.9] = 300.5 - 100; __a[-0.5] = 9");
  // 1.9 becomes index 1 and 200.5 the value 200; -0.5 becomes index 0, not an error, and receives
  // 9. Element 2 still holds the 7 from the start.
  EXPECT_EQ(global("__a[1] .. ',' .. __a[0] .. ',' .. __a[2LL]"), "200,9,7");
  EXPECT_EQ(error("__a.Length = 1"), "ByteArray.Length is read-only");

  // The script object owns its buffer until it is collected, and a later push makes a new one.
  std::weak_ptr<engine::FixedBuffer> weak = b;
  // The C++ pointer and both globals must go before the collection, or one of them would keep the
  // buffer alive.
  b.reset();
  run("__b, __b2 = nil, nil");
  runtime_->collectGarbage();
  runtime_->collectGarbage();
  EXPECT_TRUE(weak.expired());
}

TEST_F(BinderTest, SixtyFourBitIntegersAreBoxedAndAcceptPlainNumbers) {
  EXPECT_EQ(global("Counter.twiceBig(4611686018427387903LL)"), "9223372036854775806LL");
  EXPECT_EQ(global("Counter.twiceBig(21)"), "42LL");
  EXPECT_EQ(global("type(Counter.twiceBig(1))"), "cdata");
  EXPECT_EQ(global("Counter.plusOne(18446744073709551614ULL)"), "18446744073709551615ULL");
  // Truncation comes before the doubling: -3.9 becomes -3 and then -6. Doubling first would give
  // -7.8 and so -7.
  EXPECT_EQ(global("Counter.twiceBig(-3.9)"), "-6LL") << "truncated toward zero";
  EXPECT_EQ(error("Counter.twiceBig('x')"), "Counter.twiceBig: bad argument #1 (int64 expected, got string)");
  // Boxed values also fill plain number parameters.
  EXPECT_EQ(global("Counter.Describe('n', 5LL)"), "n#5");
}

// The byte array's and the stream's Lua sides are made with their first object; a stream first
// brings the byte array's, which its own source uses.
TEST_F(BinderTest, ByteArraysAndStreamsWorkWhicheverComesFirst) {
  EXPECT_NE(error("Std.MemoryStream.New(1LL)").find("no overload takes (cdata)"), std::string::npos)
      << "no byte array exists yet, and a cdata of another kind is none";
  // The stream is the first of the two kinds here. Write takes 2 bytes from offset 1 of 'abc', so
  // the stream holds "bc"; after the rewind Read returns them, giving "2bc".
  script::pushMemoryStream(L(), std::make_shared<engine::MemoryStream>());
  lua_setglobal(L(), "__s");
  run("__s:Write(Std.ByteArray.FromString('abc'), 1, 2); __s.Position = 0; __r = Std.ByteArray.New(2); __s:Read(__r, 0, 2)");
  EXPECT_EQ(global("__s.Length .. __r:ToString()"), "2bc");
  // Begins again in a new state to try the other order, byte array first.
  startAndRegister();
  run("__a = Std.ByteArray.FromString('xy')");
  EXPECT_EQ(global("Std.MemoryStream.New(__a):ToArray():ToString()"), "xy");
}

TEST_F(BinderTest, MemoryStreamReadsAndWritesAtItsPosition) {
  // Reading 3 bytes from position 2 gives "cde". Position 6 is the end of the six bytes, so the
  // write appends and the length becomes 8.
  run(R"(
    local s = Std.MemoryStream.New(Std.ByteArray.FromString('abcdef'))
    s.Position = 2
    local buf = Std.ByteArray.New(3)
    __n = s:Read(buf, 0, 3)
    __read = buf:ToString()
    s.Position = 6
    s:Write(Std.ByteArray.FromString('XY'), 0, 2)
    __all = s:ToArray():ToString()
    __len = s.Length
    __empty = Std.MemoryStream.New().Length
  )");
  EXPECT_EQ(global("__n"), "3");
  EXPECT_EQ(global("__read"), "cde");
  EXPECT_EQ(global("__all"), "abcdefXY");
  EXPECT_EQ(global("__len"), "8");
  EXPECT_EQ(global("__empty"), "0");
  // Offset 1 plus count 2 ends at 3, past the buffer's 2 bytes.
  EXPECT_NE(error("Std.MemoryStream.New():Read(Std.ByteArray.New(2), 1, 2)").find("out of range"), std::string::npos);
  EXPECT_NE(error("Std.MemoryStream.New(1, 2)").find("no overload"), std::string::npos);

  // A host stream and the script see the same bytes: writes past the end grow it with zeros between.
  auto host = std::make_shared<engine::MemoryStream>();
  push(L(), host);
  lua_setglobal(L(), "__s");
  // 1000 writes of 2 bytes fill 0 to 1999. Moving to 2003 and writing one byte, the 'b' at offset
  // 1 of the piece, leaves zeros at 2000 to 2002 and a length of 2004.
  run(R"(
    local piece = Std.ByteArray.FromString('ab')
    for i = 1, 1000 do __s:Write(piece, 0, 2) end
    __s.Position = 2003
    __s:Write(piece, 1, 1)
  )");
  ASSERT_EQ(host->length(), 2004);
  EXPECT_EQ(host->buffer()[1999], 'b');
  EXPECT_EQ(host->buffer()[2000], 0);
  EXPECT_EQ(host->buffer()[2003], 'b');
  EXPECT_EQ(host->position(), 2004);
  EXPECT_EQ(global("__s.Position .. ',' .. __s.Length"), "2004,2004");
  // Checks the other direction: a position set by the host is what the script reads next.
  host->setPosition(0);
  EXPECT_EQ(global("__s.Position"), "0");
  EXPECT_EQ(error("__s.Position = -1"), "MemoryStream.Position: position -1 out of range");
  EXPECT_EQ(error("__s:Write(nil, 0, 1)"), "MemoryStream.Write: buffer is nil");
  EXPECT_EQ(error("__s:Read('x', 0, 1)"), "MemoryStream.Read: bad argument #1 (Std.ByteArray expected, got string)");
  lua_getglobal(L(), "__s");
  EXPECT_EQ(check<std::shared_ptr<engine::MemoryStream>>(L(), -1), host);
  lua_pop(L(), 1);
}

TEST_F(BinderTest, VectorsAreTablesBothWays) {
  run("__v = Engine.Vector3.New(1, 2.5, -3)");
  // 1, 2.5 and -3 are exact in binary, so the sum prints as 0.5 without rounding noise.
  EXPECT_EQ(global("__v.x + __v.y + __v.z"), "0.5");
  lua_getglobal(L(), "__v");
  engine::Vector3 v = check<engine::Vector3>(L(), -1);
  lua_pop(L(), 1);
  EXPECT_EQ(v, (engine::Vector3{1, 2.5f, -3}));
  // From C++ to Lua this time: the script reads the pushed vector's x and y as fields, 4 * 5 = 20.
  push(L(), engine::Vector2{4, 5});
  lua_setglobal(L(), "__v2");
  EXPECT_EQ(global("__v2.x * __v2.y"), "20");
  EXPECT_EQ(global("Engine.Vector2.New(1, 2).z"), "nil");
}

TEST_F(BinderTest, EngineSurface) {
  engine::SceneObject& canvas = engine_.createObject("Canvas");
  canvas.addChild("Text");
  // The name is read before the rename, so __name keeps "Text" while the engine object becomes
  // "Label". Quit comes last and is checked as a request on the engine.
  run(R"(
    local t = Engine.SceneObject.Find('Canvas/Text')
    __name = t.name
    t.name = 'Label'
    t:SetActive(false)
    local o = Engine.SceneObject.New('made')
    __made = Engine.SceneObject.Find('made') == o
    Engine.SceneObject.Destroy(o)
    __frames = Engine.Time.frameCount
    __paths = Engine.Application.dataPath .. '|' .. Engine.Application.persistentDataPath
    Engine.Log.Warning('careful')
    Engine.Application.Quit()
  )");
  EXPECT_EQ(global("__name"), "Text");
  EXPECT_EQ(canvas.children()[0]->name(), "Label");
  EXPECT_FALSE(canvas.children()[0]->activeSelf());
  EXPECT_EQ(global("__made"), "true");
  EXPECT_EQ(global("__paths"), "/pkg.apk|" + dir_.str());
  EXPECT_TRUE(engine_.quitRequested());
  EXPECT_EQ(log_.at(engine::LogLevel::Warning).back(), "careful");
  // One frame carries out the Destroy made by the script, and brings frameCount to 1.
  engine_.runFrame();
  EXPECT_EQ(engine_.find("made"), nullptr);
  EXPECT_EQ(global("Engine.Time.frameCount"), "1") << "read live";
  EXPECT_NE(error("Engine.Time.frameCount = 3").find("read-only"), std::string::npos);
}

}  // namespace
}  // namespace script_test
