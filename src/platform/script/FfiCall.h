// C functions that compiled script code calls through the FFI (print's line, the quick paths' object
// makers, a stream's growth, the FFI kinds' finalizers). Rule: such a function never runs Lua,
// directly or through what it calls: the FFI call has no Lua state to run it on, and a script
// entered from inside it would run on the stack of the trace that made the call. Each one opens an
// FfiCallScope; builds with checks (debug and sanitizer builds) stop the process when a script call
// starts inside one.
#pragma once
#include <cstdio>
#include <cstdlib>

namespace script {

namespace detail {
inline constinit thread_local int ffiCallsRunning = 0;
}

struct FfiCallScope {
  FfiCallScope() { ++detail::ffiCallsRunning; }
  ~FfiCallScope() { --detail::ffiCallsRunning; }
  FfiCallScope(const FfiCallScope&) = delete;
  FfiCallScope& operator=(const FfiCallScope&) = delete;
};

inline bool insideFfiCall() { return detail::ffiCallsRunning != 0; }

// Where native code enters scripts: a script call inside an FFI call is a fault of the host.
inline void checkOutsideFfiCall() {
#ifdef LUAHOST_CHECKS
  if (insideFfiCall()) [[unlikely]] {
    std::fputs("luahost: a script call started inside a C function called through the FFI\n", stderr);
    std::abort();
  }
#endif
}

}  // namespace script
