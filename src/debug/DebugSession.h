// A debugging session over the protocol: answers the client's requests on the main thread (between
// frames, and in a loop of its own while a script is stopped, which keeps the window pumped), taps
// the runtime for chunks, errors and its start (held with --debug-wait until configurationDone), and
// sends the log as output events and the exit status as the exited event.
// Threads: requests arrive on the server's reader thread and are handled here on the main thread;
// output events are sent from whichever thread logs (the server serialises writes).
#pragma once
#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "debug/Breakpoints.h"
#include "debug/DebugServer.h"
#include "debug/LuaHooks.h"
#include "debug/LuaInspector.h"
#include "debug/OutputHistory.h"

namespace script {
class Runtime;
}

namespace debug {

struct DebugSettings {
  std::string host = "127.0.0.1";
  int port = 0;       // 0: any free port (the log line names it)
  bool wait = false;  // hold the start script until the client's configurationDone
  std::string gameDir;  // --dir, for paths the client can open
  std::string dataDir;
};

class DebugSession {
 public:
  // Pumps the window while a script is stopped; false when the run must end (the window closed).
  using Idle = std::function<bool()>;
  // Listens at once; throws std::runtime_error when it cannot.
  DebugSession(DebugSettings settings, Idle idle);
  ~DebugSession();
  DebugSession(const DebugSession&) = delete;
  DebugSession& operator=(const DebugSession&) = delete;

  int port() const { return server_.port(); }
  // Answers what the client asked while the frame ran.
  void betweenFrames();
  // The exited and terminated events.
  void finish(int status);

 private:
  using Handler = void (DebugSession::*)(const nlohmann::json& args, nlohmann::json& body);
  void handleIncoming(const Incoming& in);
  void handleRequest(const std::string& text);
  void event(std::string_view name, nlohmann::json body = nlohmann::json::object());
  void note(const std::string& text);
  void clientGone(const std::string& why);
  void holdStopped(const Stop& stop);
  void resume() { resume_ = true; }
  std::string sourcePath(std::string_view gamePath) const;

  // The runtime's taps.
  static void runtimeStarted(void* self, script::Runtime& runtime);
  static void runtimeEnding(void* self, script::Runtime& runtime);
  static void chunkLoaded(void* self, const char* gamePath);
  static void errorRaised(void* self, lua_State* L, const char* message);

  void initialize(const nlohmann::json&, nlohmann::json&);
  void nothing(const nlohmann::json&, nlohmann::json&) {}
  void setBreakpoints(const nlohmann::json&, nlohmann::json&);
  void setExceptionBreakpoints(const nlohmann::json&, nlohmann::json&);
  void configurationDone(const nlohmann::json&, nlohmann::json&);
  void threads(const nlohmann::json&, nlohmann::json&);
  void stackTrace(const nlohmann::json&, nlohmann::json&);
  void scopes(const nlohmann::json&, nlohmann::json&);
  void variables(const nlohmann::json&, nlohmann::json&);
  void evaluate(const nlohmann::json&, nlohmann::json&);
  void setVariable(const nlohmann::json&, nlohmann::json&);
  void continueRun(const nlohmann::json&, nlohmann::json&);
  void next(const nlohmann::json&, nlohmann::json&);
  void stepIn(const nlohmann::json&, nlohmann::json&);
  void stepOut(const nlohmann::json&, nlohmann::json&);
  void pause(const nlohmann::json&, nlohmann::json&);
  void disconnect(const nlohmann::json&, nlohmann::json&);
  void stepFromStop(LuaHooks::Step kind);

  struct Route {
    const char* command;
    Handler handler;
  };
  static const Route routes[];

  DebugSettings settings_;
  Idle idle_;
  DebugServer server_;
  OutputHistory output_;
  Breakpoints breakpoints_;
  LuaInspector inspector_;
  LuaHooks hooks_;
  std::atomic<int> seq_{1};
  int logToken_ = 0;
  bool configured_ = false;
  bool stopped_ = false;
  bool resume_ = false;
  bool dropAfterAnswer_ = false;
  lua_State* stoppedState_ = nullptr;
  std::set<std::string, std::less<>> loadedChunks_;
};

}  // namespace debug
