// The Lua side of the debugger: decides where a running script stops (a breakpoint that passes its
// condition and hit count, the end of a step, a pause, a script error) and hands the stop to the
// session, which holds the script there until the client resumes it.
// Cost: a line hook makes every line of every script leave compiled code for a C call, and the JIT
// cannot compile while it is set (traces would skip it), so the hook is installed only while a
// breakpoint exists or a step or pause is pending, and JIT is off only as long. With no breakpoint the
// VM carries no hook at all and frames cost what they cost without a debugger; errors reach us through
// the message handler, which runs only when a script error happens (and, for errors a script
// catches, through the pcall and xpcall stand-ins of CaughtErrors, in the globals only while asked for).
// Main thread only.
#pragma once
#include <functional>
#include <string>

#include "debug/Breakpoints.h"
#include "debug/CaughtErrors.h"

struct lua_State;
struct lua_Debug;

namespace debug {

struct Stop {
  lua_State* L = nullptr;
  int level = 0;           // the stopped function's stack level
  const char* reason = "";  // the protocol's reason: breakpoint, step, pause, exception
  std::string text;        // an exception's message
  int breakpointId = 0;
};

class LuaHooks {
 public:
  using OnStop = std::function<void(const Stop&)>;
  using OnNote = std::function<void(const std::string&)>;  // something the client should read
  LuaHooks(Breakpoints& breakpoints, OnStop onStop, OnNote onNote);
  ~LuaHooks();
  LuaHooks(const LuaHooks&) = delete;
  LuaHooks& operator=(const LuaHooks&) = delete;

  void attach(lua_State* L);
  void detach();
  lua_State* state() const { return L_; }

  enum class Step { None, In, Over, Out, Pause };
  // A step from the stop in `from` (its depth counts), or a pause at the next line that runs.
  void step(Step kind, lua_State* from);
  void stopStepping();
  // Installs or removes the line hook as the breakpoints and the step need.
  void update();
  bool hookInstalled() const { return hooked_; }
  // Which script errors stop: every one raised (also those a script catches with pcall or
  // xpcall), or those that no script catches.
  void setExceptionStops(bool all, bool uncaught);
  // From the runtime's message handler, at the point where an uncaught error was raised.
  void errorRaised(lua_State* L, const char* message);

 private:
  static void lineHook(lua_State* L, lua_Debug* ar);
  void onLine(lua_State* L, lua_Debug* ar);
  void stop(Stop s);
  void setJit(bool on);
  void stopAtError(lua_State* L, const char* message);

  Breakpoints& breakpoints_;
  OnStop onStop_;
  OnNote onNote_;
  lua_State* L_ = nullptr;
  bool hooked_ = false;
  bool jitWasOn_ = false;
  bool stopAll_ = false;
  bool stopUncaught_ = false;
  CaughtErrors caught_;
  bool busy_ = false;  // stopped or evaluating a condition: our own calls into Lua never stop
  Step step_ = Step::None;
  lua_State* stepState_ = nullptr;
  int stepDepth_ = 0;
};

}  // namespace debug
