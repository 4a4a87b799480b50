#include "net/Util.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/android/Intent.h"
#include "platform/android/Player.h"
#include "platform/engine/HostError.h"
#include "platform/engine/Log.h"

namespace {

using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// UTF-16 after its byte-order mark; unpaired surrogates and an odd last byte become U+FFFD.
std::string fromUtf16(std::string_view bytes, bool bigEndian) {
  auto unit = [&](size_t i) -> char32_t {
    auto b0 = static_cast<uint8_t>(bytes[i]), b1 = static_cast<uint8_t>(bytes[i + 1]);
    return bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
  };
  std::string out;
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    char32_t c = unit(i);
    if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    appendUtf8(out, c);
  }
  if (i < bytes.size()) appendUtf8(out, 0xFFFD);
  return out;
}

}  // namespace

std::string Util::installAPK(const std::string& path, bool bReTry) {
  try {
    const std::string action = android::Intent::ACTION_VIEW;
    const int32_t newTask = android::Intent::FLAG_ACTIVITY_NEW_TASK;
    android::Intent intent(action);
    intent.setDataAndType(android::fileUri(path), PACKAGE_TYPE);
    if (!bReTry) intent.addFlags(newTask).setClassName(INSTALLER_PACKAGE, INSTALLER_CLASS);
    android::startActivity(android::Player::currentActivity, intent);
    engine::Log::info("Install New Apk Ok");
    return "";
  } catch (const std::exception& e) {
    const auto* platform = dynamic_cast<const android::PlatformError*>(&e);
    std::string text = std::string("Error Install APK:") + e.what() + " -- " + (platform ? platform->stackTrace() : "") +
                       "  bRetry=" + (bReTry ? "True" : "False");
    engine::Log::error(text);
    return text;
  }
}

std::optional<std::string> Util::file2str(const std::string& filename) {
  FilePtr file(std::fopen(filename.c_str(), "rb"), &std::fclose);
  if (!file) return std::nullopt;
  std::string bytes;
  char chunk[16384];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) bytes.append(chunk, n);
  if (std::ferror(file.get())) throw engine::HostError("cannot read " + filename + ": " + std::strerror(errno));
  std::string_view view(bytes);
  if (view.starts_with("\xEF\xBB\xBF")) return std::string(view.substr(3));
  if (view.starts_with("\xFF\xFE")) return fromUtf16(view.substr(2), false);
  if (view.starts_with("\xFE\xFF")) return fromUtf16(view.substr(2), true);
  return bytes;
}

void Util::str2file(const std::string& str, const std::string& filename) {
  FilePtr file(std::fopen(filename.c_str(), "wb"), &std::fclose);
  if (!file) throw engine::HostError("cannot create " + filename + ": " + std::strerror(errno));
  if (std::fwrite(str.data(), 1, str.size(), file.get()) != str.size() || std::fflush(file.get()) != 0)
    throw engine::HostError("cannot write " + filename + ": " + std::strerror(errno));
}
