// One engine frame of 10,000 LuaBehaviour components whose onUpdate is a Lua function, in a scene
// shaped like the player's first one (a canvas with its hit tester and widgets, the UI event system),
// against 10,000 raw lua_pcall's of the same function with the same tables, in the same Lua state;
// and a frame of the same behaviours with no callback set against a frame of 10,000 plain objects.
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <memory>
#include <string>
#include <vector>

#include "boot/LuaBehaviour.h"
#include "boot/ScriptSurface.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Image.h"
#include "platform/engine/Text.h"
#include "platform/engine/UiEventSystem.h"
#include "platform/engine/UiHitTester.h"
#include "platform/script/ScriptHost.h"
#include "Ratio.h"

namespace {

constexpr int Components = 10000;

const char kMain[] = R"(
  function Main() end
  function tick(t) t.n = t.n + 1 end
  function bind(b)
    local t = {n = 0}
    b.component = t
    b.onUpdate = tick
  end
)";

// Serves the one start script from memory.
class MainOnly : public script::FileLoader {
 public:
  void Dispose() override {}
  engine::Bytes ReadFile(const std::string& fileName, int32_t& size) override {
    size = 0;
    if (fileName != "Main" && fileName != "Main.lua") return nullptr;
    size = static_cast<int32_t>(sizeof kMain - 1);
    return engine::bytesFrom(kMain);
  }
  std::string FindFileError(const std::string& fileName) override { return "\n\tno file '" + fileName + "'"; }
  bool AddSearchPath(const std::string&, bool) override { return true; }
};

struct Fixture {
  std::shared_ptr<MainOnly> loader = std::make_shared<MainOnly>();
  engine::Engine engine{engine::EngineSettings{.dataPath = "/bench.apk", .persistentDataPath = "/tmp"}};
  std::vector<LuaBehaviour*> behaviours;
  std::vector<engine::SceneObject*> plain;  // inactive but in the plain-objects frame
  lua_State* L = nullptr;

  Fixture() {
    // Game time stands still: frames run no fixed steps, only the per-frame routines.
    engine.time().setRealtimeSource([] { return 0.0; });
    script::ScriptHost::setLoaderProvider([this] { return loader; });
    script::ScriptHost::setRegistrar(&registerScriptSurface);
    auto& canvas = engine.createObject("Canvas");
    canvas.addComponent<engine::UiHitTester>();
    auto& bg = canvas.addChild("Loading").addChild("Bg");
    bg.addChild("Text").addComponent<engine::Text>();
    bg.addChild("Bar").addComponent<engine::Image>();
    engine.createObject("EventSystem").addComponent<engine::UiEventSystem>();
    engine.createObject("host").addComponent<script::ScriptHost>();
    L = script::ScriptHost::instance()->runtime()->state();
    for (int i = 0; i < Components; ++i)
      behaviours.push_back(&engine.createObject("b" + std::to_string(i)).addComponent<LuaBehaviour>());
    for (int i = 0; i < Components; ++i) {
      plain.push_back(&engine.createObject("p" + std::to_string(i)));
      plain.back()->setActive(false);
    }
    engine.runFrame();  // the start moments
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_BehaviourFrame(benchmark::State& state) {
  Fixture& f = fixture();
  if (!f.behaviours.front()->onUpdate) state.SkipWithError("bind did not set onUpdate");
  for (auto _ : state) f.engine.runFrame();
  state.SetItemsProcessed(state.iterations() * Components);
}

// The same frame with no callback set, for reading the figures: components without a per-frame
// callback drop out of the passes, so this is what the frame costs around them.
void BM_IdleFrame(benchmark::State& state) {
  Fixture& f = fixture();
  std::vector<LuaBehaviour::Action> saved;
  for (LuaBehaviour* b : f.behaviours) {
    saved.push_back(b->onUpdate);
    b->onUpdate = nullptr;
  }
  for (auto _ : state) f.engine.runFrame();
  for (size_t i = 0; i < saved.size(); ++i) f.behaviours[i]->onUpdate = saved[i];
  state.SetItemsProcessed(state.iterations() * Components);
}

// The reference of the idle frame: the behaviours' objects inactive, 10,000 plain objects active.
void BM_PlainFrame(benchmark::State& state) {
  Fixture& f = fixture();
  auto activate = [&f](bool plain) {
    for (LuaBehaviour* b : f.behaviours) b->sceneObject().setActive(!plain);
    for (engine::SceneObject* o : f.plain) o->setActive(plain);
    f.engine.runFrame();  // the scene lists rebuilt outside the timing
  };
  activate(true);
  for (auto _ : state) f.engine.runFrame();
  activate(false);
  state.SetItemsProcessed(state.iterations() * Components);
}

void BM_RawPcall(benchmark::State& state) {
  Fixture& f = fixture();
  lua_State* L = f.L;
  lua_getglobal(L, "tick");
  int fn = luaL_ref(L, LUA_REGISTRYINDEX);
  std::vector<int> tables;
  for (LuaBehaviour* b : f.behaviours) {
    b->component.push(L);
    tables.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
  }
  for (auto _ : state) {
    for (int t : tables) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
      lua_rawgeti(L, LUA_REGISTRYINDEX, t);
      if (lua_pcall(L, 1, 0, 0) != 0) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_pop(L, 1);
      }
    }
  }
  for (int t : tables) luaL_unref(L, LUA_REGISTRYINDEX, t);
  luaL_unref(L, LUA_REGISTRYINDEX, fn);
  state.SetItemsProcessed(state.iterations() * Components);
}

}  // namespace

BENCHMARK(BM_BehaviourFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_PlainFrame)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_RawPcall)->Unit(benchmark::kMicrosecond)->Repetitions(5);

int main(int argc, char** argv) {
  return bench::runWithRatios(argc, argv, {{"BM_BehaviourFrame", "BM_RawPcall"}, {"BM_IdleFrame", "BM_PlainFrame"}});
}
