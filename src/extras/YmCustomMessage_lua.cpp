// Script binding of YmCustomMessage, a plain record with New: Write, getBytes and Read, and its
// fields. bw is the Std.MemoryStream that holds the bytes of the last Write.
#include "extras/YmCustomMessage.h"
#include "platform/script/Adapt.h"
#include "platform/script/Binder.h"
#include "platform/script/Value.h"

namespace {
using script::adapt;
using script::field;
using K = script::Kind;

int l_new(lua_State* L) {
  script::push(L, std::make_shared<YmCustomMessage>());
  return 1;
}

const script::Member members[] = {
    {"Write", K::Method, &adapt<&YmCustomMessage::Write>},
    {"getBytes", K::Method, &adapt<&YmCustomMessage::getBytes>},
    {"Read", K::Method, &adapt<&YmCustomMessage::Read>},
    field<&YmCustomMessage::chatChannel>("chatChannel"),
    field<&YmCustomMessage::accountId>("accountId"),
    field<&YmCustomMessage::sendName>("sendName"),
    field<&YmCustomMessage::vipLv>("vipLv"),
    field<&YmCustomMessage::guildName>("guildName"),
    field<&YmCustomMessage::teamId>("teamId"),
    field<&YmCustomMessage::errorState>("errorState"),
    field<&YmCustomMessage::bw>("bw"),
};
}  // namespace

void bindYmCustomMessage(lua_State* L) {
  script::registerClass(L, {.name = "YmCustomMessage",
                            .kind = script::ClassKind::Plain,
                            .type = script::typeOf<YmCustomMessage>(),
                            .construct = &l_new,
                            .constructTypes = script::typed<std::shared_ptr<YmCustomMessage>()>,
                            .members = members});
}
