// Util: device calls for the scripts, class-wide and stateless: handing a downloaded installation
// package to the platform's installer, and reading and writing whole text files. Main thread only.
#pragma once
#include <optional>
#include <string>

class Util {
 public:
  static constexpr const char* PACKAGE_TYPE = "application/vnd.android.package-archive";
  static constexpr const char* INSTALLER_PACKAGE = "com.android.packageinstaller";
  static constexpr const char* INSTALLER_CLASS = "com.android.packageinstaller.PackageInstallerActivity";

  // Starts the installer on the package file: empty on success, else the logged error text. Never
  // throws. The first attempt (bReTry false) names the stock installer explicitly; a retry lets the
  // system choose.
  static std::string installAPK(const std::string& path, bool bReTry);
  // The whole file as UTF-8 text (a byte-order mark picks UTF-8 or UTF-16); none when it cannot be
  // opened. A failure while reading throws engine::HostError.
  static std::optional<std::string> file2str(const std::string& filename);
  // Creates or truncates the file and writes str as it is (UTF-8, no byte-order mark); the directory
  // must exist. Throws engine::HostError on failure.
  static void str2file(const std::string& str, const std::string& filename);
};
