// Stops at errors a script catches. While the debugger's "error" filter is set, the globals pcall
// and xpcall are stand-ins (CaughtErrors.lua) that hand each error to the debugger at the point it
// was raised, before the stack unwinds, and then return exactly what the stock functions return.
// Cleared, the globals go back to what they were (unless a script replaced them meanwhile), and a
// stand-in that a script kept in a local behaves as the stock one. Without the filter the globals
// are the stock functions, so a run that does not ask for it pays nothing.
// Main thread only.
#pragma once
#include <functional>

struct lua_State;

namespace debug {

class CaughtErrors {
 public:
  // Called at the raise point, with the error's text ("(error object is a table value)" for what
  // has none); the error value itself goes back to the script untouched.
  using OnError = std::function<void(lua_State* L, const char* message)>;
  explicit CaughtErrors(OnError onError) : onError_(std::move(onError)) {}
  ~CaughtErrors() { detach(); }
  CaughtErrors(const CaughtErrors&) = delete;
  CaughtErrors& operator=(const CaughtErrors&) = delete;

  // Before any script runs, so that the stand-ins wrap the stock functions.
  void attach(lua_State* L);
  void detach();
  void set(bool on);
  bool on() const { return wanted_; }

  // The chunk name of the stand-ins: their frames are no script's and a stop skips them.
  static constexpr const char* CHUNK_NAME = "=(debugger)";

 private:
  static int stop(lua_State* L);
  void apply();

  OnError onError_;
  lua_State* L_ = nullptr;
  bool wanted_ = false;
  bool installed_ = false;
  int state_ = -1;        // registry refs: the stand-ins' state table,
  int ours_[2] = {-1, -1};   // the two stand-ins,
  int saved_[2] = {-1, -1};  // and the globals they took the place of
};

}  // namespace debug
