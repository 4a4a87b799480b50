#include "support/HostScript.h"

#include <lua.hpp>

#include <stdexcept>

#include "boot/ScriptSurface.h"
#include "platform/engine/HostError.h"

namespace testing_support {

HostScript::HostScript(script::ScriptHost::LoaderProvider loaders) {
  script::ScriptHost::setLoaderProvider(std::move(loaders));
  script::ScriptHost::setRegistrar(&registerScriptSurface);
}

HostScript::HostScript(script::FileLoader& loader)
    : HostScript([&loader] { return std::shared_ptr<script::FileLoader>(&loader, [](script::FileLoader*) {}); }) {}

HostScript::~HostScript() {
  script::ScriptHost::setLoaderProvider(nullptr);
  script::ScriptHost::setRegistrar(nullptr);
}

script::Runtime& HostScript::rt() {
  script::ScriptHost* host = script::ScriptHost::instance();
  if (!host || !host->runtime()) throw std::logic_error("no client component with a runtime is running");
  return *host->runtime();
}

void HostScript::lua(const std::string& source) { rt().runString(source); }

std::string HostScript::eval(const std::string& expr) {
  lua("__result = tostring(" + expr + ")");
  lua_State* L = rt().state();
  lua_getglobal(L, "__result");
  const char* text = lua_tostring(L, -1);
  std::string s = text ? text : "";
  lua_pop(L, 1);
  return s;
}

std::string HostScript::luaError(const std::string& source) {
  try {
    lua(source);
  } catch (const engine::HostError& e) {
    std::string m = e.what();
    return m.substr(0, m.find("\nstack traceback:"));
  }
  return "";
}

}  // namespace testing_support
