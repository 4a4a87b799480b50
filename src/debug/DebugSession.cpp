/*
 * Connects a debugging client to the running scripts: requests come out of the server's queue, are
 * looked up in a route table and are carried out by the breakpoints, hooks and inspector. The
 * queue is emptied between frames, while a start is held, and in holdStopped(), which the hooks
 * call from inside a running script. Handlers that let the script go on only set a flag; the
 * waiting loop sees it after the answer has been sent. The runtime reaches the session through
 * static functions that get it back as a context pointer.
 */
#include "debug/DebugSession.h"

#include <lua.hpp>

#include <filesystem>
#include <stdexcept>

#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/script/DebugTaps.h"
#include "platform/script/Runtime.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace debug {
namespace {

// Also the longest wait for a message before idle_ gets its turn: at 16 ms, about 60 times a
// second.
constexpr std::chrono::milliseconds kPumpInterval(16);  // the window's events while stopped

// Sent back as the message of a breakpoint whose hit condition cannot be parsed.
const char* const kHitForms = "a hit count is N, ==N, >N, >=N, <N, <=N or %N";

}  // namespace

// Commands that map to nothing() still get a successful answer with an empty body; a command
// without a row here is answered as an error.
const DebugSession::Route DebugSession::routes[] = {
    {"initialize", &DebugSession::initialize},
    {"launch", &DebugSession::nothing},  // both mean this run
    {"attach", &DebugSession::nothing},
    {"setBreakpoints", &DebugSession::setBreakpoints},
    {"setExceptionBreakpoints", &DebugSession::setExceptionBreakpoints},
    {"configurationDone", &DebugSession::configurationDone},
    {"threads", &DebugSession::threads},
    {"stackTrace", &DebugSession::stackTrace},
    {"scopes", &DebugSession::scopes},
    {"variables", &DebugSession::variables},
    {"evaluate", &DebugSession::evaluate},
    {"setVariable", &DebugSession::setVariable},
    {"continue", &DebugSession::continueRun},
    {"next", &DebugSession::next},
    {"stepIn", &DebugSession::stepIn},
    {"stepOut", &DebugSession::stepOut},
    {"pause", &DebugSession::pause},
    {"disconnect", &DebugSession::disconnect},
};

// The server is built in the initialiser list, so a failure to listen throws before the taps and
// the log subscription hold a pointer to this object. The hooks keep working on breakpoints_,
// which is declared before them and so outlives them.
DebugSession::DebugSession(DebugSettings settings, Idle idle)
    : settings_(std::move(settings)),
      idle_(std::move(idle)),
      server_(settings_.host, settings_.port),
      output_([this](uint64_t client, const OutputLine& line) {
        // This can run on any thread that logs, which is why seq_ is atomic. The line goes to the
        // client it was meant for, not to whichever is connected by then.
        json body = {{"category", line.category}, {"output", line.text}};
        server_.sendTo(client, json{{"seq", seq_++}, {"type", "event"}, {"event", "output"}, {"body", body}}.dump(
                                   -1, ' ', false, json::error_handler_t::replace));
      }),
      inspector_([this](std::string_view gamePath) { return sourcePath(gamePath); }),
      hooks_(breakpoints_, [this](const Stop& s) { holdStopped(s); }, [this](const std::string& t) { note(t); }) {
  script::debugTaps = script::DebugTaps{.context = this,
                                         .runtimeStarted = &DebugSession::runtimeStarted,
                                         .runtimeEnding = &DebugSession::runtimeEnding,
                                         .chunkLoaded = &DebugSession::chunkLoaded,
                                         .errorRaised = &DebugSession::errorRaised};
  // Every log line, from any thread, as it is written; a client that attaches later gets the latest
  // ones first.
  logToken_ = engine::Log::subscribe([this](engine::LogLevel level, std::string_view message, std::string_view trace) {
    // A trace goes below its message: "boom" with trace "at f" becomes "boom", a line break, "at
    // f" and a final line break.
    std::string text(message);
    if (!trace.empty()) text.append("\n").append(trace);
    text += '\n';
    output_.add({level == engine::LogLevel::Info ? "stdout" : "stderr", std::move(text)});
  });
  // The port comes from the server, since the setting may be 0.
  const std::string where = settings_.host + ":" + std::to_string(server_.port());
  engine::Log::info("[debug] listening on " + where + (settings_.wait ? " (the game waits for a client)" : ""));
  // The protocol has no login: whoever reaches the port runs code in the game.
  if (settings_.host != "127.0.0.1" && settings_.host != "localhost" && settings_.host != "::1")
    engine::Log::warning("[debug] " + where + " is not a loopback address: anyone who reaches it can run code in the game");
}

DebugSession::~DebugSession() {
  // The log goes first, because other threads may still write lines and the callback uses members
  // that are about to be destroyed. The taps are emptied last, so the runtime keeps no pointer to
  // this session.
  engine::Log::unsubscribe(logToken_);
  hooks_.detach();
  script::debugTaps = script::DebugTaps{};
}

// Invalid UTF-8, which a Lua string may well hold, is replaced in the output; by default dump()
// would throw on it.
void DebugSession::event(std::string_view name, json body) {
  server_.send(json{{"seq", seq_++}, {"type", "event"}, {"event", name}, {"body", std::move(body)}}.dump(
      -1, ' ', false, json::error_handler_t::replace));
}

void DebugSession::note(const std::string& text) { event("output", {{"category", "console"}, {"output", text + "\n"}}); }

// The file the client opens for a script: the one it set breakpoints in, else the game folder's or
// the data directory's copy, else the game path as it is.
std::string DebugSession::sourcePath(std::string_view gamePath) const {
  if (auto clients = breakpoints_.clientPathsOf(gamePath); !clients.empty()) return clients.front();
  // The error_code overloads report a file that is missing or cannot be read without throwing.
  std::error_code ec;
  // With gameDir "/g" and the script "ui/Main.lua", the first candidate is
  // "/g/assets/ui/Main.lua", then the same path under dataDir. An empty root is skipped, as it
  // would make the path relative to the working directory.
  for (const std::string& root : {settings_.gameDir.empty() ? std::string() : settings_.gameDir + "/assets", settings_.dataDir}) {
    if (root.empty()) continue;
    fs::path candidate = fs::path(root) / gamePath;
    if (fs::is_regular_file(candidate, ec)) return fs::absolute(candidate, ec).lexically_normal().string();
  }
  return std::string(gamePath);
}

// next() is called without a timeout, so a frame never waits here; all that is queued is handled
// before the next one.
void DebugSession::betweenFrames() {
  while (auto in = server_.next()) handleIncoming(*in);
}

// The exit code goes out first, while the client still treats the session as live.
void DebugSession::finish(int status) {
  event("exited", {{"exitCode", status}});
  event("terminated");
}

void DebugSession::handleIncoming(const Incoming& in) {
  switch (in.kind) {
    case Incoming::Connected: engine::Log::info("[debug] a client connected"); break;
    case Incoming::Disconnected: clientGone(in.text); break;
    case Incoming::Message: handleRequest(in.text); break;
  }
}

// The client went away (or sent what cannot be read): whatever it set stops, the game runs on.
void DebugSession::clientGone(const std::string& why) {
  // The same cleanup serves a lost connection and a closing window. Breakpoints, error stops and
  // steps are removed before resume(), so the script that goes on does not run into a stop nobody
  // can answer.
  engine::Log::warning("[debug] the client is gone (" + why + "); the game runs on");
  breakpoints_.clear();
  hooks_.setExceptionStops(false, false);
  hooks_.stopStepping();
  configured_ = true;  // a held start goes on
  resume();
}

// Each well-formed request gets exactly one response, whether its handler returns or throws.
void DebugSession::handleRequest(const std::string& text) {
  // Nothing here may throw: this runs between frames and inside a stopped script.
  json request = json::parse(text, nullptr, false);
  // Gives an empty string for a missing key or a value of another type, so the checks below need
  // no exceptions.
  auto stringAt = [&](const char* key) {
    auto it = request.is_object() ? request.find(key) : request.end();
    return request.is_object() && it != request.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  if (request.is_discarded() || !request.is_object() || stringAt("command").empty() || stringAt("type") != "request") {
    engine::Log::warning("[debug] a message that is no request was ignored");
    // The cut at 200 bytes may split a character; event() replaces the broken part.
    note("luahost: ignored a message that is not a request: " + text.substr(0, 200));
    return;
  }
  const std::string command = stringAt("command");
  // On a missing key, operator[] adds a null, which is no integer, so the answer carries 0.
  const json& seq = request["seq"];
  json response = {{"type", "response"}, {"request_seq", seq.is_number_integer() ? seq.get<int64_t>() : 0}, {"command", command}, {"success", true}};
  json body = json::object();
  try {
    const json none = json::object();
    const json& args = request.contains("arguments") && request["arguments"].is_object() ? request["arguments"] : none;
    // Stays null for an unknown command; the throw below then takes the same path as a handler's
    // own failure.
    Handler handler = nullptr;
    for (const Route& r : routes)
      if (command == r.command) handler = r.handler;
    if (!handler) throw std::runtime_error("unknown request: " + command);
    (this->*handler)(args, body);
  } catch (const json::exception& e) {
    // Wrong or missing arguments surface as exceptions of the JSON library, from at() or get(), so
    // the handlers need no checks of their own for these.
    response["success"] = false;
    response["message"] = std::string("bad arguments for ") + command + ": " + e.what();
  } catch (const std::exception& e) {
    response["success"] = false;
    response["message"] = e.what();
  }
  // Replaces whatever the handler had filled in before it failed.
  if (!response["success"]) body = {{"error", {{"id", 1}, {"format", response["message"]}, {"showUser", false}}}};
  response["body"] = std::move(body);
  // Numbered only now, because a handler may send events first: if pause() sends its note as 7,
  // the response is 8 and the numbers still rise in sending order.
  response["seq"] = seq_++;
  server_.send(response.dump(-1, ' ', false, json::error_handler_t::replace));
  // These follow the response, so the client knows the answer to initialize before it gets any
  // event from here. The replay brings it the log lines written before it came.
  if (command == "initialize" && response["success"]) {
    event("initialized");
    output_.replay(server_.currentClient());
  }
  // The flag lets disconnect() be answered before its connection is cut.
  if (dropAfterAnswer_) {
    dropAfterAnswer_ = false;
    server_.dropClient();
  }
}

// The filter names given here are the ones setExceptionBreakpoints() looks for, so both places
// must change together.
void DebugSession::initialize(const json&, json& body) {
  body = {{"supportsConfigurationDoneRequest", true},
          {"supportsConditionalBreakpoints", true},
          {"supportsHitConditionalBreakpoints", true},
          {"supportsEvaluateForHovers", true},
          {"supportsSetVariable", true},
          {"supportsTerminateRequest", false},
          {"exceptionBreakpointFilters", json::array({{{"filter", "error"},
                                                        {"label", "All script errors"},
                                                        {"description", "Stop where any script error is raised, also one that pcall or xpcall catches"},
                                                        {"default", false}},
                                                       {{"filter", "uncaught"},
                                                        {"label", "Uncaught script errors"},
                                                        {"description", "Stop where a script error is raised that no script catches"},
                                                        {"default", false}}})}};
}

// The request carries the full list for one source, and a request with neither "breakpoints" nor
// "lines" passes on an empty one.
void DebugSession::setBreakpoints(const json& args, json& body) {
  const json& source = args.at("source");
  // A path as typed into an editor's settings ("src/Lua/../Lua//Main.lua") names the same script.
  std::string path = fs::path(source.value("path", source.value("name", ""))).lexically_normal().string();
  // Normalising turns a path such as "a/.." into ".", which names no script.
  if (path.empty() || path == ".") throw std::runtime_error("setBreakpoints needs a source path");
  std::vector<Breakpoint> wanted;
  if (args.contains("breakpoints")) {
    for (const json& b : args["breakpoints"]) {
      Breakpoint bp;
      bp.line = b.at("line").get<int>();
      bp.condition = b.value("condition", "");
      auto hit = parseHitCondition(b.value("hitCondition", ""));
      // A condition that cannot be parsed does not fail the request: the breakpoint is kept with
      // its problem, and the client is told about that one alone.
      if (hit) bp.hit = *hit;
      else bp.problem = kHitForms;
      wanted.push_back(std::move(bp));
    }
  } else if (args.contains("lines")) {
    for (const json& line : args["lines"]) {
      Breakpoint bp;
      bp.line = line.get<int>();
      wanted.push_back(std::move(bp));
    }
  }
  // Decides what the client is told, not whether the breakpoints are kept. Those for a script
  // still to come are answered as unverified, and chunkLoaded() reports them later under the same
  // id.
  bool loaded = false;
  for (const std::string& chunk : loadedChunks_) loaded = loaded || pathMatches(path, chunk);
  const auto& set = breakpoints_.set(path, std::move(wanted));
  json list = json::array();
  for (size_t i = 0; i < set.size(); ++i) {
    json b = {{"id", set[i].id}, {"line", set[i].line}, {"verified", loaded && set[i].problem.empty()}};
    if (!set[i].problem.empty()) b["message"] = set[i].problem;
    else if (!loaded) b["message"] = "no script of the game at this path has loaded yet";
    list.push_back(std::move(b));
  }
  body = {{"breakpoints", list}};
  // Comes after the new list is stored, since the hooks work from breakpoints_.
  hooks_.update();
}

void DebugSession::setExceptionBreakpoints(const json& args, json& body) {
  // Clients name the filters in "filters", newer ones also in "filterOptions".
  std::set<std::string> on;
  // A filter named in both lists counts once. One named in neither is switched off, so empty lists
  // end all stops at errors.
  for (const json& f : args.value("filters", json::array())) on.insert(f.get<std::string>());
  for (const json& f : args.value("filterOptions", json::array())) on.insert(f.at("filterId").get<std::string>());
  hooks_.setExceptionStops(on.contains("error"), on.contains("uncaught"));
  body = json::object();
}

// Releases the loop in runtimeStarted(). The flag is not cleared again, so a later runtime starts
// without waiting.
void DebugSession::configurationDone(const json&, json&) { configured_ = true; }

// All scripts are shown as one thread with id 1, the same id holdStopped() puts in its stopped
// event.
void DebugSession::threads(const json&, json& body) {
  body = {{"threads", json::array({{{"id", 1}, {"name", "main"}}})}};
}

void DebugSession::stackTrace(const json& args, json& body) {
  body = inspector_.stackTrace(args.value("startFrame", 0), args.value("levels", 0));
}

void DebugSession::scopes(const json& args, json& body) { body = inspector_.scopes(args.at("frameId").get<int>()); }

void DebugSession::variables(const json& args, json& body) {
  body = inspector_.variables(args.at("variablesReference").get<int>());
}

void DebugSession::evaluate(const json& args, json& body) {
  // Without a frameId the inspector gets an empty optional, which is different from frame 0.
  std::optional<int> frame;
  if (args.contains("frameId")) frame = args["frameId"].get<int>();
  body = inspector_.evaluate(args.at("expression").get<std::string>(), frame);
}

void DebugSession::setVariable(const json& args, json& body) {
  body = inspector_.setVariable(args.at("variablesReference").get<int>(), args.at("name").get<std::string>(),
                                args.at("value").get<std::string>());
}

void DebugSession::stepFromStop(LuaHooks::Step kind) {
  if (!stopped_) throw std::runtime_error("the game is not stopped");
  // The step is set up while stoppedState_ still names the stopped Lua state; holdStopped() clears
  // it once its loop ends.
  hooks_.step(kind, stoppedState_);
  resume();
}

void DebugSession::continueRun(const json&, json& body) {
  if (!stopped_) throw std::runtime_error("the game is not stopped");
  body = {{"allThreadsContinued", true}};
  // Only sets the flag. The script runs on when control is back in holdStopped(), after this
  // answer has been sent.
  resume();
}

void DebugSession::next(const json&, json&) { stepFromStop(LuaHooks::Step::Over); }
void DebugSession::stepIn(const json&, json&) { stepFromStop(LuaHooks::Step::In); }
void DebugSession::stepOut(const json&, json&) { stepFromStop(LuaHooks::Step::Out); }

void DebugSession::pause(const json&, json&) {
  // A game that is stopped already needs nothing more, and the request still succeeds.
  if (stopped_) return;
  // No Lua state is given, since no script is held at this point.
  hooks_.step(LuaHooks::Step::Pause, nullptr);
  // A game whose scripts run only on events may not run a line for a long while.
  note("luahost: the game pauses at the next line a script runs");
}

// Takes back all the client set, as clientGone() does, so the game can run on alone. It also works
// when nothing is stopped; holdStopped() clears the flag that resume() then leaves behind.
void DebugSession::disconnect(const json& args, json&) {
  breakpoints_.clear();
  hooks_.setExceptionStops(false, false);
  hooks_.stopStepping();
  configured_ = true;
  resume();
  if (args.value("terminateDebuggee", false))
    if (engine::Engine* e = engine::Engine::current()) e->requestQuit();
  dropAfterAnswer_ = true;
}

void DebugSession::holdStopped(const Stop& stop) {
  // Must come before the loop, whose requests for stack, scopes and variables are answered from
  // this stop.
  inspector_.begin(stop.L, stop.level);
  stopped_ = true;
  stoppedState_ = stop.L;
  // A disconnect or a lost client may have set this while the game ran; left true, it would end
  // this stop at once.
  resume_ = false;
  json body = {{"reason", stop.reason}, {"threadId", 1}, {"allThreadsStopped", true}};
  if (!stop.text.empty()) body["text"] = stop.text, body["description"] = "Script error";
  if (stop.breakpointId) body["hitBreakpointIds"] = json::array({stop.breakpointId});
  event("stopped", std::move(body));
  while (!resume_) {
    // Returns as soon as a message is there, or after 16 ms without one, so requests are answered
    // promptly and the window is still served.
    if (auto in = server_.next(kPumpInterval)) handleIncoming(*in);
    if (!resume_ && !idle_()) {
      // The window closed: the run ends, and nothing may stop it on its way out.
      clientGone("the game is ending");
    }
  }
  // The script is about to run on, so the inspector is told that the stop is over before its
  // frames change.
  inspector_.end();
  stopped_ = false;
  stoppedState_ = nullptr;
}

void DebugSession::runtimeStarted(void* self, script::Runtime& runtime) {
  auto* s = static_cast<DebugSession*>(self);
  // The hooks go in before any waiting, so breakpoints the client sets during the hold apply from
  // the first script.
  s->hooks_.attach(runtime.state());
  if (!s->settings_.wait) return;
  while (!s->configured_) {
    if (auto in = s->server_.next(kPumpInterval)) s->handleIncoming(*in);
    // When idle_ reports that the run must end, the hold is given up even though the client never
    // finished its setup.
    if (!s->configured_ && !s->idle_()) break;
  }
}

void DebugSession::runtimeEnding(void* self, script::Runtime&) { static_cast<DebugSession*>(self)->hooks_.detach(); }

void DebugSession::chunkLoaded(void* self, const char* gamePath) {
  auto* s = static_cast<DebugSession*>(self);
  // Only the first load of a path is announced. The set also tells setBreakpoints() which scripts
  // exist, so the path is recorded even when no breakpoint is waiting for it.
  if (!s->loadedChunks_.emplace(gamePath).second) return;
  // Breakpoints set before their script loaded hold from now on.
  for (const std::string& client : s->breakpoints_.clientPathsOf(gamePath))
    for (const Breakpoint& b : s->breakpoints_.of(client))
      if (b.problem.empty())
        s->event("breakpoint", {{"reason", "changed"}, {"breakpoint", {{"id", b.id}, {"line", b.line}, {"verified", true}}}});
}

// Whether this error leads to a stop is left to the hooks, which hold the exception filters.
void DebugSession::errorRaised(void* self, lua_State* L, const char* message) {
  static_cast<DebugSession*>(self)->hooks_.errorRaised(L, message);
}

}  // namespace debug
