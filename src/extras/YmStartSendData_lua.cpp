// Script binding of YmStartSendData, a plain record with New and five read-write fields.
#include "extras/YmStartSendData.h"
#include "platform/script/Adapt.h"
#include "platform/script/Binder.h"
#include "platform/script/Value.h"

namespace {
using script::field;

// Construct callback behind New. It reads no arguments from the Lua stack, so a new record starts
// with the header's defaults: zero numbers and empty strings.
int l_new(lua_State* L) {
  script::push(L, std::make_shared<YmStartSendData>());
  return 1;
}

// In each entry the member pointer picks the C++ field and the string is the name scripts see;
// renaming one does not change the other.
const script::Member members[] = {
    field<&YmStartSendData::requestID>("requestID"),
    field<&YmStartSendData::errorcode>("errorcode"),
    field<&YmStartSendData::strText>("strText"),
    field<&YmStartSendData::strAudioPath>("strAudioPath"),
    field<&YmStartSendData::duration>("duration"),
};
}  // namespace

// Matched to the table above by name, except New, which has no member entry because it comes from
// the construct callback.
const script::MemberDoc startSendDataDocs[] = {
    {"New", "An empty record."},
    {"requestID", "The voice message's request."},
    {"errorcode", "The service's error code, 0 for none."},
    {"strText", "The message's text."},
    {"strAudioPath", "The recorded audio's file."},
    {"duration", "The recording's duration."},
};

void bindYmStartSendData(lua_State* L) {
  // constructTypes has to state what l_new really does: no arguments in, one shared_ptr out.
  script::registerClass(L, {.name = "YmStartSendData",
                            .kind = script::ClassKind::Plain,
                            .type = script::typeOf<YmStartSendData>(),
                            .construct = &l_new,
                            .constructTypes = script::typed<std::shared_ptr<YmStartSendData>()>,
                            .members = members,
                            .doc = "What OnStartSendAudioMessage hands to beginSendAudioCb.",
                            .docs = startSendDataDocs});
}
