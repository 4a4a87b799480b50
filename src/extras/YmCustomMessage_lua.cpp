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

// A new record has its four text fields absent, so Write throws until each is set; an empty string
// counts as set.
int l_new(lua_State* L) {
  script::push(L, std::make_shared<YmCustomMessage>());
  return 1;
}

// adapt and field take their types from the member pointers, so a changed signature or field type
// needs no edit here. While other code shares ownership of the stream in bw, the next Write
// creates a new stream instead of replacing the bytes in place, and the held one keeps its
// contents. errorState stays true through later successful Reads.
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

// One entry per name in members, plus New from .construct; a renamed member has to be renamed here
// too.
const script::MemberDoc customMessageDocs[] = {
    {"New", "An empty record."},
    {"Write", "Encodes the six data fields into a new buffer (bw) and returns it as Base64 text."},
    {"getBytes", "A copy of the bytes of the last Write."},
    {"Read", "Decodes Base64 text into the six data fields; damaged bytes set errorState.", "data"},
    {"chatChannel", "The chat channel, one byte."},
    {"accountId", "The sender's account."},
    {"sendName", "The sender's name."},
    {"vipLv", "The sender's VIP level, one byte."},
    {"guildName", "The sender's guild."},
    {"teamId", "The sender's team."},
    {"errorState", "True after a Read of damaged bytes."},
    {"bw", "The stream the last Write wrote."},
};

// Ties the tables above to the C++ type; constructTypes declares that New takes no arguments and
// returns a record under shared ownership.
void bindYmCustomMessage(lua_State* L) {
  script::registerClass(L, {.name = "YmCustomMessage",
                            .kind = script::ClassKind::Plain,
                            .type = script::typeOf<YmCustomMessage>(),
                            .construct = &l_new,
                            .constructTypes = script::typed<std::shared_ptr<YmCustomMessage>()>,
                            .members = members,
                            .doc = "The chat record a game sends with its messages, as Base64 text.",
                            .docs = customMessageDocs});
}
