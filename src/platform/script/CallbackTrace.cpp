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
constexpr size_t SLOTS = 1024;
std::array<Slot, SLOTS> names;

size_t slotOf(const void* function, const char* moment) {
  auto bits = reinterpret_cast<uintptr_t>(function) ^ (reinterpret_cast<uintptr_t>(moment) << 7);
  return static_cast<size_t>((bits >> 4) ^ (bits >> 14)) % SLOTS;
}

}  // namespace

engine::trace::Name callbackTraceName(lua_State* L, int fnIndex, const char* moment) {
  const void* function = lua_topointer(L, fnIndex);
  Slot& slot = names[slotOf(function, moment)];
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

int tracedPcall(lua_State* L, int nargs, int nresults, int handler, const char* moment) {
  const engine::trace::Name name = callbackTraceName(L, lua_gettop(L) - nargs, moment);
  const engine::trace::Ticks start = engine::trace::now();
  const int status = scriptPcall(L, nargs, nresults, handler);
  engine::trace::record(name, start, engine::trace::now());
  return status;
}

}  // namespace script
