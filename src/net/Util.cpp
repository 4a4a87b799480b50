/*
 * Hands a package file to the platform's installer and moves whole text files between disk and
 * strings. The operations share no state. They report failure differently: installAPK turns a
 * caught exception into returned text, while the file functions throw engine::HostError. file2str
 * also has a third outcome, no value, for an absent file.
 */
#include "net/Util.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/android/Intent.h"
#include "platform/android/Player.h"
#include "platform/engine/PathText.h"
#include "platform/engine/HostError.h"
#include "platform/engine/Log.h"
#include "platform/engine/Utf8.h"
#include "platform/engine/WholeFile.h"

namespace {

using FilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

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
    // For an exception that is not a PlatformError, the stack trace part of the text stays empty.
    const auto* platform = dynamic_cast<const android::PlatformError*>(&e);
    std::string text = std::string("Error Install APK:") + e.what() + " -- " + (platform ? platform->stackTrace() : "") +
                       "  bRetry=" + (bReTry ? "True" : "False");
    engine::Log::error(text);
    return text;
  }
}

std::optional<std::string> Util::file2str(const std::string& filename) {
  engine::WholeFile file(filename);
  // Absence is tested before reading, so a caller can tell a missing file from one that exists but
  // fails to read, which throws.
  if (file.status() == engine::WholeFile::Status::ABSENT) return std::nullopt;
  engine::ByteBuffer bytes;
  if (!file.readAll(bytes, UINT64_MAX)) throw engine::HostError("cannot read " + filename + ": " + file.reason());
  return engine::Utf8::decodeText(engine::asText(bytes, bytes.size()));
}

void Util::str2file(const std::string& str, const std::string& filename) {
  engine::pathText(filename, "Util.str2file");
  FilePtr file(std::fopen(filename.c_str(), "wb"), &std::fclose);
  if (!file) throw engine::HostError("cannot create " + filename + ": " + std::strerror(errno));
  // The flush brings out errors of buffered bytes, such as a full disk, while they can still be
  // reported; the result of the fclose run by FilePtr is discarded.
  if (std::fwrite(str.data(), 1, str.size(), file.get()) != str.size() || std::fflush(file.get()) != 0)
    throw engine::HostError("cannot write " + filename + ": " + std::strerror(errno));
}
