// Script binding of YmChat, a component: the requests, the notifications (scripts may call them to
// stand in for the service) and the nine callback fields.
#include "extras/YmChat.h"
#include "extras/YmStartSendData.h"
#include "platform/script/Adapt.h"
#include "platform/script/Binder.h"
#include "platform/script/CallbackValue.h"
#include "platform/script/Value.h"

namespace {
using script::adapt;
using script::field;
using K = script::Kind;

// Takes the script name and the member pointer from one token, so the two cannot differ:
// YM_METHOD(OnLogin) becomes {"OnLogin", K::Method, &adapt<&YmChat::OnLogin>}. Renaming a method
// in C++ therefore renames it for scripts too, and an overloaded method would not compile here.
#define YM_METHOD(name) {#name, K::Method, &adapt<&YmChat::name>}
// A new method or callback of YmChat needs a row here before scripts can reach it through this
// binding. Callback rows spell the name twice, as pointer and as text, and the two must be kept
// equal by hand. A script that calls OnLogout runs logoutCb within that same call, so a callback
// that calls its own notification again would recurse without end.
const script::Member members[] = {
    YM_METHOD(YmInit),
    YM_METHOD(YmLoginChat),
    YM_METHOD(YmEnterRoom),
    YM_METHOD(YmReadySendAudioMsg),
    YM_METHOD(YmCancleAudioMessage),
    YM_METHOD(YmBeginSendAudioMsg),
    YM_METHOD(YmDownloadAudioFile),
    YM_METHOD(YmStartPlayAudio),
    YM_METHOD(YmStopPlayAudio),
    YM_METHOD(YmSetVolume),
    YM_METHOD(YmLogout),
    YM_METHOD(OnLogin),
    YM_METHOD(OnLogout),
    YM_METHOD(OnQueryHistoryMessage),
    YM_METHOD(OnStartSendAudioMessage),
    YM_METHOD(OnStopAudioSpeechStatus),
    YM_METHOD(OnRecvMessage),
    YM_METHOD(OnRecvNewMessage),
    YM_METHOD(OnTranslateTextComplete),
    YM_METHOD(OnDownload),
    YM_METHOD(OnDownloadByUrl),
    YM_METHOD(OnGetForbiddenSpeakInfo),
    YM_METHOD(OnJoinRoom),
    YM_METHOD(OnLeaveRoom),
    YM_METHOD(OnUserJoinChatRoom),
    YM_METHOD(OnUserLeaveChatRoom),
    YM_METHOD(OnAccusationResultNotify),
    YM_METHOD(OnPlayCompletion),
    YM_METHOD(OnGetMicrophoneStatus),
    YM_METHOD(OnGetContact),
    YM_METHOD(OnGetUserInfo),
    YM_METHOD(OnQueryUserStatus),
    YM_METHOD(OnUpdateLocation),
    YM_METHOD(OnGetNearbyObjects),
    YM_METHOD(OnKickOff),
    YM_METHOD(OnSendMessageStatus),
    YM_METHOD(OnSendAudioMessageStatus),
    YM_METHOD(OnQueryRoomHistoryMessageFromServer),
    YM_METHOD(OnGetRecognizeSpeechText),
    YM_METHOD(OnBlockUser),
    YM_METHOD(OnUnBlockAllUser),
    YM_METHOD(OnGetBlockUsers),
    YM_METHOD(OnRecordVolumeChange),
    YM_METHOD(OnLeaveAllRooms),
    YM_METHOD(OnGetRoomMemberCount),
    YM_METHOD(OnGetDistance),
    field<&YmChat::loginCb>("loginCb"),
    field<&YmChat::logoutCb>("logoutCb"),
    field<&YmChat::enterRoomCb>("enterRoomCb"),
    field<&YmChat::readySendAudioCb>("readySendAudioCb"),
    field<&YmChat::beginSendAudioCb>("beginSendAudioCb"),
    field<&YmChat::sendAudioStatusCb>("sendAudioStatusCb"),
    field<&YmChat::recvMsgCb>("recvMsgCb"),
    field<&YmChat::downAudioCb>("downAudioCb"),
    field<&YmChat::playAudioComplete>("playAudioComplete"),
};
#undef YM_METHOD
}  // namespace

// Registered as a component, with the component operations in place of the constructor function a
// plain class such as CommonInterface supplies. The member table has static storage, so it stays
// valid for as long as the registration refers to it.
void bindYmChat(lua_State* L) {
  script::registerClass(L, {.name = "YmChat",
                            .kind = script::ClassKind::Component,
                            .type = script::typeOf<YmChat>(),
                            .members = members,
                            .component = script::componentOps<YmChat>()});
}
