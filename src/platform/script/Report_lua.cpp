// Engine.Report: a script's timings and counts for a load generator, on --report.
#include <cmath>

#include "platform/engine/Report.h"
#include "platform/script/DeclaredTypes.h"
#include "platform/script/MemberDoc.h"
#include "platform/script/Value.h"

namespace script {
namespace {

using engine::Report;

// The arguments are checked with or without a channel, so a mistake shows in every run.
int l_request(lua_State* L) {
  std::string_view name = check<std::string_view>(L, 1);
  double ms = check<double>(L, 2);
  // NaN and both infinities fail isfinite, so the second test only has to turn away negative
  // times; 0 passes.
  if (!std::isfinite(ms) || ms < 0) argError(L, 2, "a finite number of milliseconds, 0 or more");
  bool ok = check<bool>(L, 3);
  std::optional<std::string_view> message;
  // An absent or nil fourth argument leaves the optional without a value, while an empty string
  // still counts as a message.
  if (!lua_isnoneornil(L, 4)) message = check<std::string_view>(L, 4);
  Report::request(name, ms, ok, message);
  return 0;
}

int l_event(lua_State* L) {
  std::string_view name = check<std::string_view>(L, 1);
  // Goes by the stored type, where lua_isnumber would also take numeric strings: the string "5" is
  // reported as text, the number 5 as a number.
  if (lua_type(L, 2) == LUA_TNUMBER) Report::event(name, lua_tonumber(L, 2));
  else if (lua_type(L, 2) == LUA_TSTRING) Report::event(name, check<std::string_view>(L, 2));
  else argError(L, 2, "number or string");
  return 0;
}

// The signatures restate what the functions above check by hand, so the two change together: OneOf
// stands for l_event's two branches, optional for the message that may be left out.
const Member members[] = {
    {"Request", Kind::Static, &l_request, nullptr,
     typed<void(std::string, double, bool, std::optional<std::string>)>},
    {"Event", Kind::Static, &l_event, nullptr, typed<void(std::string, OneOf<double, std::string>)>},
};

}  // namespace

const script::MemberDoc reportDocs[] = {
    {"Request", "Reports a timed request (a JSON line on --report); message says why it failed.", "name, milliseconds, ok, message"},
    {"Event", "Reports a named value (a JSON line on --report).", "name, value"},
};

void bindReport(lua_State* L) {
  registerClass(L, {.name = "Report", .table = "Engine", .kind = ClassKind::Static, .members = members,
                    .doc = "What a bot times and counts for a load generator; without --report nothing is written.",
                    .docs = reportDocs});
}

}  // namespace script
