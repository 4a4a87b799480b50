#include "platform/script/CallbackTrace.h"

#include <array>
#include <cstdint>
#include <string>

#include "platform/script/Call.h"

namespace script {
namespace {

struct Slot {
  const void* function = nullptr;
  const char* moment = nullptr;
  engine::trace::Name name = 0;
};
// By the callback's reference number: references are small and dense, so that the callbacks of a
// scene of thousands of components each have a slot of their own.
constexpr size_t SLOTS = 1 << 16;
std::array<Slot, SLOTS> names;

}  // namespace

engine::trace::Name callbackTraceName(lua_State* L, int fnIndex, int ref, const char* moment) {
  const void* function = lua_topointer(L, fnIndex);
  Slot& slot = names[static_cast<unsigned>(ref) % SLOTS];
  if (slot.function == function && slot.moment == moment) return slot.name;
  std::string text = moment;
  lua_Debug ar{};
  lua_pushvalue(L, fnIndex);
  if (lua_isfunction(L, -1) && lua_getinfo(L, ">S", &ar) != 0) {
    const char* source = ar.source && (ar.source[0] == '@' || ar.source[0] == '=') ? ar.source + 1 : ar.short_src;
    text += ' ';
    text += source;
    if (ar.linedefined > 0) text += ':' + std::to_string(ar.linedefined);
  } else {
    lua_pop(L, 1);
  }
  slot = {function, moment, engine::trace::name(text)};
  return slot.name;
}

int tracedPcall(lua_State* L, int nargs, int nresults, int handler, int ref, const char* moment) {
  const engine::trace::Name name = callbackTraceName(L, lua_gettop(L) - nargs, ref, moment);
  const engine::trace::Ticks start = engine::trace::now();
  const int status = scriptPcall(L, nargs, nresults, handler);
  engine::trace::record(name, start, engine::trace::now(), 1);
  return status;
}

}  // namespace script
