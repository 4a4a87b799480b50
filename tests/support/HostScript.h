// The game's scripts as the client component runs them: while a HostScript lives, the next client
// component starts its runtime with the whole script surface over the given loader, and the helpers
// run Lua in the runtime of the live one.
#pragma once
#include <memory>
#include <string>

#include "platform/script/FileLoader.h"
#include "platform/script/Runtime.h"
#include "platform/script/ScriptHost.h"

namespace testing_support {

class HostScript {
 public:
  explicit HostScript(script::ScriptHost::LoaderProvider loaders);
  // A loader that the test owns, lent to every runtime.
  explicit HostScript(script::FileLoader& loader);
  ~HostScript();
  HostScript(const HostScript&) = delete;
  HostScript& operator=(const HostScript&) = delete;

  script::Runtime& rt();
  void lua(const std::string& source);
  // As evalIn and errorIn (LuaEval.h), in the live component's runtime.
  std::string eval(const std::string& expr);
  std::string luaError(const std::string& source);
};

}  // namespace testing_support
