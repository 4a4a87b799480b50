// Engine.Application: quitting and the application paths.
#include "platform/engine/Engine.h"
#include "platform/engine/HostError.h"
#include "platform/script/DeclaredTypes.h"
#include "platform/script/StandardTables.h"
#include "platform/script/Value.h"

namespace script {
namespace {

// A call without an argument requests status 0. The 0 returned here is the number of Lua results,
// not the exit status.
int l_quit(lua_State* L) {
  engine::Engine::running().requestQuit(opt<int32_t>(L, 1, 0));
  return 0;
}
// Looks up the running engine on each read instead of keeping the path, and returns 1 for the one
// value pushed.
int l_dataPath(lua_State* L) {
  push(L, engine::Engine::running().dataPath());
  return 1;
}
int l_persistentDataPath(lua_State* L) {
  push(L, engine::Engine::running().persistentDataPath());
  return 1;
}

// The fourth slot, where field<> puts a setter, is null in each row, as neither path has one. The
// functions are written by hand and carry no signature as adapt<> does, so typed<> states it and
// must be kept in step with what they read and push.
const Member members[] = {
    {"Quit", Kind::Static, &l_quit, nullptr, typed<void(std::optional<int32_t>)>},
    {"dataPath", Kind::StaticField, &l_dataPath, nullptr, typed<std::string>},
    {"persistentDataPath", Kind::StaticField, &l_persistentDataPath, nullptr, typed<std::string>},
};

}  // namespace

// Repeats the names from members, so renaming a member means changing both tables.
const script::MemberDoc applicationDocs[] = {
    {"Quit", "Ends the run after this frame with exit status code (default 0): the quit and destruction routines run, then the player exits.", "code"},
    {"dataPath", "The package file (or the --dir folder) the game runs from."},
    {"persistentDataPath", "The data directory (--data), where the game keeps its files."},
};

void bindApplication(lua_State* L) {
  registerClass(L, {.name = "Application", .table = "Engine", .kind = ClassKind::Static, .members = members,
                    .doc = "The running game: quitting, and where its files are.",
                    .docs = applicationDocs});
}

}  // namespace script
