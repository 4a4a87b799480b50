// Engine.Log: script messages into the engine log.
#include "platform/engine/Log.h"
#include "platform/script/DeclaredTypes.h"
#include "platform/script/StandardTables.h"
#include "platform/script/Value.h"

namespace script {
namespace {

// The level is a template argument, so each instantiation is a plain lua_CFunction that needs no
// upvalue to know its level.
template <engine::LogLevel level>
int l_write(lua_State* L) {
  engine::Log::write(level, check<std::string>(L, 1));
  return 0;
}

// The declared type repeats by hand what l_write checks, one string and no result; change both
// together, or the API reference will differ from the behaviour.
const Member members[] = {
    {"Info", Kind::Static, &l_write<engine::LogLevel::Info>, nullptr, typed<void(std::string)>},
    {"Warning", Kind::Static, &l_write<engine::LogLevel::Warning>, nullptr, typed<void(std::string)>},
    {"Error", Kind::Static, &l_write<engine::LogLevel::Error>, nullptr, typed<void(std::string)>},
};

}  // namespace

void bindLog(lua_State* L) {
  registerClass(L, {.name = "Log", .table = "Engine", .kind = ClassKind::Static, .members = members});
}

}  // namespace script
