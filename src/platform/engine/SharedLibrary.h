// A system library opened on first use instead of at start-up, so that a run that never needs it
// does not load it and its dependencies. It stays open for the life of the process, as a linked
// one would.
#pragma once
#include <string>

namespace engine {

class SharedLibrary {
 public:
  // Opens the library by its file name (its soname); throws engine::HostError naming the library,
  // what it is for and the loader's reason.
  SharedLibrary(std::string name, std::string purpose);

  // Sets into to the library's function symbol; throws engine::HostError when it is missing.
  template <class Function>
  void take(Function& into, const char* symbol) const {
    into = reinterpret_cast<Function>(address(symbol));
  }

 private:
  void* address(const char* symbol) const;

  std::string name_;
  std::string purpose_;
  void* handle_ = nullptr;
};

}  // namespace engine
