/*
 * Fills one struct from small Linux text files, system calls and environment variables.
 * systemInfo() does the reading on its first call and returns the same object from then on. The
 * file helpers turn a file that cannot be opened into an empty string, so the fields parsed as
 * numbers are set only when text was found and otherwise keep their defaults.
 */
#include "platform/engine/DeviceInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace engine {
namespace {

std::string firstLine(const char* file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The value of the first "key : value" line of a /proc file whose key starts with key.
std::string procValue(const char* file, const std::string& key) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    // Matching by prefix lets the padding before the colon differ: "model name\t: X" matches the
    // key "model name".
    if (line.rfind(key, 0) != 0) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    size_t start = line.find_first_not_of(" \t", colon + 1);
    return start == std::string::npos ? std::string() : line.substr(start);
  }
  return {};
}

std::string language() {
  const char* names[][2] = {{"zh", "Chinese"}, {"en", "English"}, {"ja", "Japanese"}, {"ko", "Korean"},
                            {"fr", "French"},  {"de", "German"},  {"es", "Spanish"},  {"ru", "Russian"}};
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (!v || !*v) continue;
    // Two letters are enough: "en_US.UTF-8" becomes "en", while "C" stays one letter and matches
    // no row.
    std::string code(v, std::min<size_t>(2, std::char_traits<char>::length(v)));
    for (auto& n : names)
      if (code == n[0]) return n[1];
    // The first non-empty variable decides even when its language is not listed: LC_ALL=C gives
    // "Unknown" whatever LANG says.
    return "Unknown";
  }
  return "Unknown";
}

SystemInfo readSystemInfo() {
  SystemInfo info;
  info.deviceUniqueIdentifier = firstLine("/etc/machine-id");
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0) info.deviceName = host;
  info.deviceModel = firstLine("/sys/devices/virtual/dmi/id/product_name");
  info.processorType = procValue("/proc/cpuinfo", "model name");
  info.processorCount = static_cast<int>(std::thread::hardware_concurrency());
  if (std::string mhz = procValue("/proc/cpuinfo", "cpu MHz"); !mhz.empty())
    info.processorFrequencyMHz = static_cast<int>(std::atof(mhz.c_str()));
  // The file counts in kB and atoll stops at the unit: "16384000 kB" gives 16000.
  if (std::string kb = procValue("/proc/meminfo", "MemTotal"); !kb.empty())
    info.systemMemoryMB = static_cast<int>(std::atoll(kb.c_str()) / 1024);
  utsname u{};
  if (uname(&u) == 0) info.operatingSystem = std::string(u.sysname) + " " + u.release + " " + u.version;
  namespace fs = std::filesystem;
  // With an error code, a missing directory yields an empty loop instead of an exception.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/sys/class/power_supply", ec)) {
    if (firstLine((entry.path() / "type").c_str()) != "Battery") continue;
    info.batteryStatus = firstLine((entry.path() / "status").c_str());
    if (std::string capacity = firstLine((entry.path() / "capacity").c_str()); !capacity.empty())
      info.batteryLevel = static_cast<float>(std::atof(capacity.c_str()) / 100.0);
    break;
  }
  info.supportsAudio = !firstLine("/proc/asound/cards").empty() && firstLine("/proc/asound/cards").find("no soundcards") == std::string::npos;
  info.systemLanguage = language();
  return info;
}

}  // namespace

const SystemInfo& systemInfo() {
  static const SystemInfo info = readSystemInfo();
  return info;
}

}  // namespace engine
