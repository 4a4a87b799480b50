// Identity of a host type as the binder knows it: one per C++ type, shared by every runtime.
// Lua-free, so that logic code can name the type it hands to a script.
#pragma once
#include <type_traits>
#include <typeinfo>

namespace script {

struct TypeInfo {
  const char* cppName;
};

template <class T>
const TypeInfo* typeOf() {
  // The pointer's name without its "P": the type's own name, also for a type only declared here.
  static const TypeInfo info{typeid(std::remove_cv_t<T>*).name() + 1};
  return &info;
}

}  // namespace script
