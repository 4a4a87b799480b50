// YmStartSendData: what the chat service reports when a voice message starts to be sent, handed to
// the scripts' beginSendAudioCb.
#pragma once
#include <cstdint>
#include <string>

class YmStartSendData {
 public:
  uint64_t requestID = 0;
  int32_t errorcode = 0;
  std::string strText;
  std::string strAudioPath;
  int32_t duration = 0;
};
