/*
 * Opens a library at run time and looks up its functions by name, turning loader failures into
 * HostError texts.
 */
#include "platform/engine/SharedLibrary.h"

#include <dlfcn.h>

#include "platform/engine/HostError.h"

namespace engine {

SharedLibrary::SharedLibrary(std::string name, std::string purpose) : name_(std::move(name)), purpose_(std::move(purpose)) {
  // RTLD_NOW resolves undefined symbols here, so a library with unmet references fails at
  // construction, not at a later call.
  handle_ = ::dlopen(name_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle_) {
    const char* why = ::dlerror();
    throw HostError("cannot load the " + purpose_ + " library " + name_ + ": " + (why ? why : "unknown error"));
  }
}

void* SharedLibrary::address(const char* symbol) const {
  void* found = ::dlsym(handle_, symbol);
  if (!found) throw HostError("cannot use the " + purpose_ + " library " + name_ + ": it has no " + symbol);
  return found;
}

}  // namespace engine
