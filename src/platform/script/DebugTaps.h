// Where a debugger taps the runtime: a runtime starting and ending, a chunk loaded under its game path,
// and a script error at the point it was raised (the message handler, before the stack unwinds).
// All null unless a debugger is attached: the runtime pays one test of a pointer on these rare events,
// never on a call or a line. Main thread only.
#pragma once

struct lua_State;

namespace script {

class Runtime;

struct DebugTaps {
  void* context = nullptr;
  void (*runtimeStarted)(void* context, Runtime& runtime) = nullptr;  // before the start script
  void (*runtimeEnding)(void* context, Runtime& runtime) = nullptr;   // after OnQuit, before the VM closes
  void (*chunkLoaded)(void* context, const char* gamePath) = nullptr;
  void (*errorRaised)(void* context, lua_State* L, const char* message) = nullptr;
};

inline constinit DebugTaps debugTaps{};

}  // namespace script
