// Reading results back from a script runtime.
#pragma once
#include <string>

#include "platform/script/Runtime.h"

namespace testing_support {

// The value of a Lua expression, as text through tostring.
std::string evalIn(script::Runtime& runtime, const std::string& expr);
// Runs source; the error it raised without its traceback, "" when none.
std::string errorIn(script::Runtime& runtime, const std::string& source);

}  // namespace testing_support
