/*
 * Logs each call and returns a fixed value where one is due; CallStatic only logs its method name
 * and JSON.
 */
#include "net/QuarnToIOS.h"

#include "platform/engine/Log.h"

std::string QuarnToIOS::getIDFA() {
  engine::Log::info("call getIDFA");
  return "";
}

bool QuarnToIOS::isPhoneX() {
  engine::Log::info("call isPhoneX");
  return false;
}

void QuarnToIOS::CallStatic(const std::string& methodName, const std::string& jsonStr) {
  engine::Log::info("CallStatic methodName=" + methodName + " jsonStr=" + jsonStr);
}
