// Engine.Application: quitting and the application paths.
#include "platform/engine/Engine.h"
#include "platform/engine/HostError.h"
#include "platform/script/StandardTables.h"
#include "platform/script/Value.h"

namespace script {
namespace {

engine::Engine& runningEngine() {
  engine::Engine* e = engine::Engine::current();
  if (!e) throw engine::HostError("no engine is running");
  return *e;
}

int l_quit(lua_State*) {
  runningEngine().requestQuit();
  return 0;
}
int l_dataPath(lua_State* L) {
  push(L, runningEngine().dataPath());
  return 1;
}
int l_persistentDataPath(lua_State* L) {
  push(L, runningEngine().persistentDataPath());
  return 1;
}

const Member members[] = {
    {"Quit", Kind::Static, &l_quit},
    {"dataPath", Kind::StaticField, &l_dataPath},
    {"persistentDataPath", Kind::StaticField, &l_persistentDataPath},
};

}  // namespace

void bindApplication(lua_State* L) {
  registerClass(L, {.name = "Application", .table = "Engine", .kind = ClassKind::Static, .members = members});
}

}  // namespace script
