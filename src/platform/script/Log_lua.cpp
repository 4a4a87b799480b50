// Engine.Log: script messages into the engine log.
#include "platform/engine/Log.h"
#include "platform/script/DeclaredTypes.h"
#include "platform/script/StandardTables.h"
#include "platform/script/Value.h"

namespace script {
namespace {

// The level is a template argument, so each level becomes a plain C function of its own that the
// member table can point to, with no upvalue to carry the level.
template <engine::LogLevel level>
int l_write(lua_State* L) {
  // The message is argument 1 because the members are static: Engine.Log.Info("x") passes no self
  // before it.
  engine::Log::write(level, check<std::string>(L, 1));
  return 0;
}

const Member members[] = {
    {"Info", Kind::Static, &l_write<engine::LogLevel::Info>, nullptr, typed<void(std::string)>},
    {"Warning", Kind::Static, &l_write<engine::LogLevel::Warning>, nullptr, typed<void(std::string)>},
    {"Error", Kind::Static, &l_write<engine::LogLevel::Error>, nullptr, typed<void(std::string)>},
};

}  // namespace

// Keyed by member name, so a member added, renamed or removed above needs the same change here.
const script::MemberDoc logDocs[] = {
    {"Info", "Logs message at info level (an \"I\" line), as print does.", "message"},
    {"Warning", "Logs message at warning level (a \"W\" line).", "message"},
    {"Error", "Logs message at error level (an \"E\" line).", "message"},
};

void bindLog(lua_State* L) {
  // No type or constructor is given: scripts call the functions on the class table itself.
  registerClass(L, {.name = "Log", .table = "Engine", .kind = ClassKind::Static, .members = members,
                    .doc = "Messages into the engine log, one line each on standard output.",
                    .docs = logDocs});
}

}  // namespace script
