/*
 * Sets process-wide hooks on ScriptHost at construction and clears them on destruction, so two
 * overlapping instances would share one setup. The Lua helpers look the live host up on each call.
 */
#include "support/HostScript.h"

#include <stdexcept>

#include "boot/ScriptSurface.h"
#include "support/LuaEval.h"

namespace testing_support {

HostScript::HostScript(script::ScriptHost::LoaderProvider loaders) {
  script::ScriptHost::setLoaderProvider(std::move(loaders));
  script::ScriptHost::setRegistrar(&registerScriptSurface);
}

// The empty deleter makes the shared_ptr non-owning, so the loader must outlive the runtimes using
// it.
HostScript::HostScript(script::FileLoader& loader)
    : HostScript([&loader] { return std::shared_ptr<script::FileLoader>(&loader, [](script::FileLoader*) {}); }) {}

HostScript::~HostScript() {
  script::ScriptHost::setLoaderProvider(nullptr);
  script::ScriptHost::setRegistrar(nullptr);
}

script::Runtime& HostScript::rt() {
  script::ScriptHost* host = script::ScriptHost::instance();
  // Throws before a component has started its runtime.
  if (!host || !host->runtime()) throw std::logic_error("no client component with a runtime is running");
  return *host->runtime();
}

void HostScript::lua(const std::string& source) { rt().runString(source); }

std::string HostScript::eval(const std::string& expr) { return evalIn(rt(), expr); }

std::string HostScript::luaError(const std::string& source) { return errorIn(rt(), source); }

}  // namespace testing_support
