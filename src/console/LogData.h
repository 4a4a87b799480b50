// One captured log entry of the console: local time "HH:mm:ss", kind label ("Info", "Warning",
// "Error", "Fatal"; empty when the log type has none), message and stack trace. Held compactly (the
// console keeps every entry until Clear): the message and the stack trace share one text, the time
// is the second of the day, the label an index into the fixed labels.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class LogData {
 public:
  // slot: 0 Info, 1 Warning, 2 Error, 3 Fatal, -1 none.
  LogData(int secondOfDay, int slot, std::string_view message, std::string_view stackTrace)
      : text_(message), messageLength_(static_cast<uint32_t>(message.size())),
        second_(static_cast<int32_t>(secondOfDay)), slot_(static_cast<int8_t>(slot)) {
    if (!stackTrace.empty()) text_.append(stackTrace);
  }

  std::string time() const;
  std::string_view type() const;
  std::string_view message() const { return std::string_view(text_).substr(0, messageLength_); }
  std::string_view stackTrace() const { return std::string_view(text_).substr(messageLength_); }
  int slot() const { return slot_; }

 private:
  std::string text_;
  uint32_t messageLength_;
  int32_t second_;
  int8_t slot_;
};
