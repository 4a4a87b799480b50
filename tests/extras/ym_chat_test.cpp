// YmChat through the real runtime: the six notifications with an effect, the requests' results and
// argument checks of the ones without.
#include <gtest/gtest.h>

#include "boot/ScriptSurface.h"
#include "platform/script/ScriptTest.h"

namespace {

// Calls YmChat's methods from script and records every callback that fires in the calls table,
// which the tests then compare as text. The fixture starts the runtime and registers the script
// surface before it creates the component, since the snippet needs the YmChat type. Some
// notifications forward to a callback and some write a log line, while the requests tested here
// return without calling back.
class YmChatTest : public script_test::ScriptTest {
 protected:
  YmChatTest() {
    start();
    registerScriptSurface(L());
    run(R"(
      chat = Engine.SceneObject.New('chat'):AddComponent(YmChat)
      calls = {}
      function note(...) calls[#calls + 1] = table.concat({...}, ',') end
    )");
  }
};

TEST_F(YmChatTest, ForwardingNotificationsCallTheScriptsCallbacksWhenSet) {
  // Unset callbacks: nothing happens, nothing fails.
  run(R"(
    chat:OnLogout()
    chat:OnStartSendAudioMessage(1, 2, 't', 'p', 3)
    chat:OnSendAudioMessageStatus(1, 2, 't', 'p', 3, 4, false, 5, 6)
  )");
  EXPECT_EQ(global("#calls"), "0");
  // 18446744073709551615 is the largest unsigned 64-bit value. A script number, being a double,
  // would round it, so the id has to arrive as a 64-bit integer, which prints with the suffix ULL.
  run(R"(
    chat.logoutCb = function() note('logout') end
    chat.beginSendAudioCb = function(d)
      note('begin', tostring(d.requestID), d.errorcode, d.strText, d.strAudioPath, d.duration)
    end
    chat.sendAudioStatusCb = function(code, id) note('status', code, tostring(id)) end
    chat:OnLogout()
    chat:OnStartSendAudioMessage(18446744073709551615ULL, -7, 'text', '/a.amr', 12)
    chat:OnSendAudioMessageStatus(42, 9, 't', 'p', 3, 4, true, 5, 6)
  )");
  // The status callback takes the code before the id, the reverse of the notification: (42, 9,
  // ...) comes out as 9, 42ULL.
  EXPECT_EQ(global("table.concat(calls, ' / ')"),
            "logout / begin,18446744073709551615ULL,-7,text,/a.amr,12 / status,9,42ULL");
}

TEST_F(YmChatTest, LoggingNotificationsWriteTheirLines) {
  run(R"(
    chat:OnPlayCompletion(3, '/a.amr')
    chat:OnGetUserInfo(0, 'u1', '{"lv":3}')
    chat:OnQueryUserStatus(1, 'u2', 2)
  )");
  auto info = log_.at(engine::LogLevel::Info);
  // Guards the end() - 3 below. Only the last three lines are compared, so anything logged earlier
  // does not matter.
  ASSERT_GE(info.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(info.end() - 3, info.end()),
            (std::vector<std::string>{"play audio done errorcode:3", "OnGetUserInfo code:0 userInfo: {\"lv\":3}",
                                      "OnQueryUserStatus code:1 userID: u2 status:2"}));
}

TEST_F(YmChatTest, RequestsReturnAtOnceAndStoredCallbacksAreNeverCalled) {
  run(R"(
    for _, name in ipairs({'loginCb', 'enterRoomCb', 'readySendAudioCb', 'recvMsgCb', 'downAudioCb',
                           'playAudioComplete'}) do
      chat[name] = function() note(name) end
    end
    chat:YmInit('key', 'secret')
    chat:YmLoginChat('acc', 'pw')
    chat:YmEnterRoom('room')
    chat:YmReadySendAudioMsg('peer', 1)
    chat:YmCancleAudioMessage()
    r1 = chat:YmBeginSendAudioMsg('p')
    r2 = chat:YmDownloadAudioFile(5, '/tmp/x')
    chat:YmStartPlayAudio('/a') chat:YmStopPlayAudio() chat:YmSetVolume(0.5) chat:YmLogout()
    chat:OnLogin(0, 'u') chat:OnJoinRoom(0, 'r') chat:OnKickOff() chat:OnRecordVolumeChange(0.3)
    chat:OnGetNearbyObjects(0, {'a', 'b'}, 1, 2)
    chat:OnSendMessageStatus(1, 0, 2, false, 0, 3)
  )");
  // Both requests that return a value give 0, although no recording or download has taken place.
  EXPECT_EQ(global("r1 .. ',' .. r2"), "0,0");
  // Six callbacks are set and the notifications run too, yet note() is never reached.
  EXPECT_EQ(global("#calls"), "0");
  // Notifications check their arguments like every member.
  EXPECT_NE(error("chat:OnGetNearbyObjects(0, 'not a list', 1, 2)").find("YmChat.OnGetNearbyObjects"),
            std::string::npos);
  // The component comes from AddComponent, as in the fixture; constructing it directly fails.
  EXPECT_NE(error("YmChat.New()").find("New"), std::string::npos);
}

}  // namespace
