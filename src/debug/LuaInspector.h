// What the client sees of a stopped script: its stack (game paths, lines, function names), the scopes
// of a frame (Locals, Upvalues, Globals), the values in them with tables and host objects expandable,
// evaluation of an expression in a frame (its locals and upvalues first, then the globals), and
// setting a variable. Every answer is JSON of the protocol's shape; a bad reference or an
// expression that fails throws std::runtime_error with the text for the client.
// Main thread only, and only while the script is stopped (the levels stay put).
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct lua_State;

namespace debug {

class LuaInspector {
 public:
  // The path the client gets for a game path (a file it can open), or the game path itself.
  using SourcePath = std::function<std::string(std::string_view gamePath)>;
  explicit LuaInspector(SourcePath sourcePath) : sourcePath_(std::move(sourcePath)) {}
  ~LuaInspector() { end(); }

  // A stop at `baseLevel` of L's stack; end() forgets every reference handed out.
  void begin(lua_State* L, int baseLevel);
  void end();
  bool stopped() const { return L_ != nullptr; }

  nlohmann::json stackTrace(int startFrame, int levels) const;
  nlohmann::json scopes(int frameId);
  nlohmann::json variables(int reference);
  nlohmann::json evaluate(const std::string& expression, std::optional<int> frameId);
  nlohmann::json setVariable(int reference, const std::string& name, const std::string& value);

  // For a breakpoint's condition at the hook: the expression in the running function (level 0);
  // false with `error` set when it raised.
  static bool condition(lua_State* L, const std::string& expression, std::string& error);

 private:
  struct Entry {
    enum Kind { Locals, Upvalues, Globals, Value } kind;
    int level = 0;  // Locals and Upvalues: the stack level
    int ref = -1;   // Value: the registry reference
  };
  int levelOf(int frameId) const;
  int remember(Entry entry);
  const Entry& entryOf(int reference) const;
  // Pushes the value at idx as a child; returns its JSON (name, value, type, variablesReference).
  nlohmann::json describe(const std::string& name, int idx);

  SourcePath sourcePath_;
  lua_State* L_ = nullptr;
  int base_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace debug
