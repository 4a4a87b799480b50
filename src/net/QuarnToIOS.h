// QuarnToIOS: the entry points that the iOS build answers natively. Here they log the call and give
// neutral answers. Class-wide and stateless; main thread only.
#pragma once
#include <string>

class QuarnToIOS {
 public:
  // The advertising identifier: always empty here.
  static std::string getIDFA();
  static bool isPhoneX();
  static void CallStatic(const std::string& methodName, const std::string& jsonStr);
};
