// YmCustomMessage: the small record that scripts attach to chat messages, as Base64 text. The bytes
// are the six fields back to back: chatChannel (1 byte), accountId, sendName, vipLv (1 byte),
// guildName, teamId; each text is its UTF-8 length as a base-128 varint, then the UTF-8 bytes.
// Other chat clients read and write the same bytes. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/Bytes.h"
#include "platform/engine/MemoryStream.h"

class YmCustomMessage {
 public:
  // The longest length prefix: five groups of seven bits.
  static constexpr size_t MAX_PREFIX_BYTES = 5;

  uint8_t chatChannel = 0;
  std::optional<std::string> accountId;
  std::optional<std::string> sendName;
  uint8_t vipLv = 0;
  std::optional<std::string> guildName;
  std::optional<std::string> teamId;
  bool errorState = false;  // set by a Read of damaged bytes; never reset here
  std::shared_ptr<engine::MemoryStream> bw;  // the bytes of the last Write

  // Encodes the fields into a fresh buffer (kept in bw) and returns its Base64 text. An absent text
  // field throws engine::HostError and leaves bw as it was.
  std::string Write();
  // A copy of the bytes of the last Write, read from bw's position, which is then rewound. Throws
  // before any Write.
  engine::Bytes getBytes();
  // Decodes the text and fills the fields in record order, each as soon as it is read. Invalid Base64
  // throws engine::HostError and changes nothing; bytes that end early or a malformed length prefix
  // set errorState, keeping the fields read so far. Bytes after teamId are ignored.
  void Read(std::string_view data);
};
