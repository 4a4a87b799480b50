/*
 * Turns the chat service's notifications into script callbacks or log lines. A callback the
 * scripts have not set is skipped quietly, and a set one runs inside the notification call, before
 * it returns.
 */
#include "extras/YmChat.h"

#include <memory>

#include "extras/YmStartSendData.h"
#include "platform/engine/Log.h"

void YmChat::OnLogout() {
  if (logoutCb) logoutCb();
}

void YmChat::OnStartSendAudioMessage(uint64_t iRequestID, int32_t errorcode, const std::string& strText,
                                     const std::string& strAudioPath, int32_t iDuration) {
  if (!beginSendAudioCb) return;
  // The record holds its own copies of the texts and is shared, so a callback may keep it after
  // this call ends.
  auto data = std::make_shared<YmStartSendData>(YmStartSendData{iRequestID, errorcode, strText, strAudioPath, iDuration});
  beginSendAudioCb(data);
}

void YmChat::OnSendAudioMessageStatus(uint64_t iRequestID, int32_t errorcode, const std::string&, const std::string&,
                                      int32_t, uint32_t, bool, int32_t, uint64_t) {
  // The callback takes the error code first and the request second, the reverse of the
  // notification's order.
  if (sendAudioStatusCb) sendAudioStatusCb(errorcode, iRequestID);
}

void YmChat::OnPlayCompletion(int32_t errorcode, const std::string&) {
  engine::Log::info("play audio done errorcode:" + std::to_string(errorcode));
}

void YmChat::OnGetUserInfo(int32_t code, const std::string&, const std::string& userInfo) {
  engine::Log::info("OnGetUserInfo code:" + std::to_string(code) + " userInfo: " + userInfo);
}

void YmChat::OnQueryUserStatus(int32_t code, const std::string& userID, int32_t status) {
  engine::Log::info("OnQueryUserStatus code:" + std::to_string(code) + " userID: " + userID +
                    " status:" + std::to_string(status));
}
