#include "extras/YmCustomMessage.h"

#include "extras/Base64.h"
#include "platform/engine/HostError.h"
#include "platform/engine/Utf8.h"

namespace {

// Read's decoding buffer is kept for the next record up to this size.
constexpr size_t KEPT_SCRATCH = 64 * 1024;

bool isAscii(std::string_view text) {
  for (char c : text)
    if (uint8_t(c) >= 0x80) return false;
  return true;
}

void appendText(engine::ByteBuffer& out, const std::string& text) {
  // A Lua string may hold any bytes; the record carries well-formed UTF-8 only.
  bool ascii = isAscii(text);
  std::string sanitized = ascii ? std::string() : engine::Utf8::sanitize(text);
  const std::string& utf8 = ascii ? text : sanitized;
  uint64_t n = utf8.size();
  do {
    uint8_t group = uint8_t(n & 0x7F);
    n >>= 7;
    out.push_back(n ? uint8_t(group | 0x80) : group);
  } while (n);
  out.insert(out.end(), utf8.begin(), utf8.end());
}

// Bounds-checked reading of a record's bytes; every read says whether the field was complete.
class RecordReader {
 public:
  explicit RecordReader(const engine::ByteBuffer& bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

  bool byte(uint8_t& out) {
    if (at_ == end_) return false;
    out = *at_++;
    return true;
  }
  bool text(std::optional<std::string>& out) {
    uint64_t length = 0;
    for (size_t i = 0;; ++i) {
      if (i == YmCustomMessage::MAX_PREFIX_BYTES || at_ == end_) return false;
      uint8_t group = *at_++;
      length |= uint64_t(group & 0x7F) << (7 * i);
      if (!(group & 0x80)) break;
    }
    if (length > uint64_t(end_ - at_)) return false;
    std::string_view bytes(reinterpret_cast<const char*>(at_), size_t(length));
    // Assigned in place, so that a record read again and again reuses its strings.
    if (!isAscii(bytes)) out = engine::Utf8::sanitize(bytes);
    else if (out) out->assign(bytes);
    else out.emplace(bytes);
    at_ += length;
    return true;
  }

 private:
  const uint8_t* at_;
  const uint8_t* end_;
};

}  // namespace

std::string YmCustomMessage::Write() {
  for (const auto* text : {&accountId, &sendName, &guildName, &teamId})
    if (!*text) throw engine::HostError("a text field of the record is not set (nil)");
  engine::ByteBuffer bytes;
  // Room for the longest prefixes, so that the buffer is allocated once for a record of plain text.
  bytes.reserve(2 + 4 * MAX_PREFIX_BYTES + accountId->size() + sendName->size() + guildName->size() + teamId->size());
  bytes.push_back(chatChannel);
  appendText(bytes, *accountId);
  appendText(bytes, *sendName);
  bytes.push_back(vipLv);
  appendText(bytes, *guildName);
  appendText(bytes, *teamId);
  std::string text = Base64::encode(bytes.data(), bytes.size());
  // A fresh stream, unless nobody else can see the last one: then it takes the new bytes.
  if (!bw || bw.use_count() > 1) bw = std::make_shared<engine::MemoryStream>(std::move(bytes));
  else bw->replace(std::move(bytes));
  return text;
}

engine::Bytes YmCustomMessage::getBytes() {
  if (!bw) throw engine::HostError("no bytes: Write has not been called");
  engine::Bytes out = engine::makeBytes(size_t(bw->length()));
  bw->read(out->data(), out->size());
  bw->setPosition(0);
  return out;
}

void YmCustomMessage::Read(std::string_view data) {
  // Never longer than the text; kept for the next Read.
  thread_local engine::ByteBuffer bytes;
  Base64::decodeInto(data, bytes);
  RecordReader in(bytes);
  bool complete = in.byte(chatChannel) && in.text(accountId) && in.text(sendName) && in.byte(vipLv) &&
                  in.text(guildName) && in.text(teamId);
  if (!complete) errorState = true;
  if (bytes.capacity() > KEPT_SCRATCH) engine::ByteBuffer().swap(bytes);
}
