// YmChat: the scripts' facade of the outside voice and instant-message chat service. The service's
// library is not part of this build: every request returns at once without effect (0 where it
// returns a number), and of the service's notifications only six do something: three forward to the
// scripts' callbacks and three write a log line. The rest accept their arguments and return.
// Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/script/CallbackTypes.h"

class YmChat : public engine::Component {
 public:
  using Strings = std::vector<std::string>;

  script::ActionIntString loginCb;
  script::Action logoutCb;
  script::ActionIntString enterRoomCb;
  script::ActionIntUInt64 readySendAudioCb;
  script::ActionStartSendData beginSendAudioCb;
  script::ActionIntUInt64 sendAudioStatusCb;
  script::ActionUInt64StringStringInt recvMsgCb;
  script::ActionIntUInt64String downAudioCb;
  script::Action playAudioComplete;

  // Requests to the service.
  void YmInit(const std::string&, const std::string&) {}  // appKey, strSecrect
  void YmLoginChat(const std::string&, const std::string&) {}  // account, password
  void YmEnterRoom(const std::string&) {}  // roomId
  void YmReadySendAudioMsg(const std::string&, int32_t) {}  // recvId, chatType
  void YmCancleAudioMessage() {}
  int32_t YmBeginSendAudioMsg(const std::string&) { return 0; }  // param
  int32_t YmDownloadAudioFile(uint64_t, const std::string&) { return 0; }  // iRequestID, strSavePath
  void YmStartPlayAudio(const std::string&) {}  // audioPath
  void YmStopPlayAudio() {}
  void YmSetVolume(float) {}
  void YmLogout() {}

  // Notifications with an effect.
  void OnLogout();
  void OnStartSendAudioMessage(uint64_t iRequestID, int32_t errorcode, const std::string& strText,
                               const std::string& strAudioPath, int32_t iDuration);
  void OnSendAudioMessageStatus(uint64_t iRequestID, int32_t errorcode, const std::string& strText,
                                const std::string& strAudioPath, int32_t iDuration, uint32_t sendTime,
                                bool isForbidRoom, int32_t reasonType, uint64_t forbidEndTime);
  void OnPlayCompletion(int32_t errorcode, const std::string& path);
  void OnGetUserInfo(int32_t code, const std::string& userID, const std::string& userInfo);
  void OnQueryUserStatus(int32_t code, const std::string& userID, int32_t status);

  // Notifications without effect, with the arguments the service passes.
  void OnLogin(int32_t, const std::string&) {}
  void OnQueryHistoryMessage(int32_t, const std::string&, int32_t, const Strings&) {}
  void OnStopAudioSpeechStatus(int32_t, uint64_t, const std::string&, int32_t, int32_t, const std::string&,
                               const std::string&) {}
  void OnRecvMessage(int32_t) {}
  void OnRecvNewMessage(int32_t, const std::string&) {}
  void OnTranslateTextComplete(int32_t, uint32_t, const std::string&, int32_t) {}
  void OnDownload(int32_t, const std::string&, const std::string&) {}
  void OnDownloadByUrl(int32_t, const std::string&, const std::string&) {}
  void OnGetForbiddenSpeakInfo(int32_t, const Strings&) {}
  void OnJoinRoom(int32_t, const std::string&) {}
  void OnLeaveRoom(int32_t, const std::string&) {}
  void OnUserJoinChatRoom(const std::string&, const std::string&) {}
  void OnUserLeaveChatRoom(const std::string&, const std::string&) {}
  void OnAccusationResultNotify(int32_t, const std::string&, uint32_t) {}
  void OnGetMicrophoneStatus(int32_t) {}
  void OnGetContact(const Strings&) {}
  void OnUpdateLocation(int32_t, int32_t) {}
  void OnGetNearbyObjects(int32_t, const Strings&, uint32_t, uint32_t) {}
  void OnKickOff() {}
  void OnSendMessageStatus(uint64_t, int32_t, uint32_t, bool, int32_t, uint64_t) {}
  void OnQueryRoomHistoryMessageFromServer(int32_t, const std::string&, int32_t, const Strings&) {}
  void OnGetRecognizeSpeechText(uint64_t, int32_t, const std::string&) {}
  void OnBlockUser(int32_t, const std::string&, bool) {}
  void OnUnBlockAllUser(int32_t) {}
  void OnGetBlockUsers(int32_t, const Strings&) {}
  void OnRecordVolumeChange(float) {}
  void OnLeaveAllRooms(int32_t) {}
  void OnGetRoomMemberCount(int32_t, const std::string&, uint32_t) {}
  void OnGetDistance(int32_t, const std::string&, uint32_t) {}
};
