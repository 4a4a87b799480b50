// The client's line breakpoints, by the path it gave for each file. A script matches a file when the
// client's path ends with the script's game path ("src/Lua/Main.lua") at a "/" boundary, so a path
// into the game folder, the unpacked data or a checkout of the scripts all match.
// Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace debug {

// "N" or "==N" stops on the Nth hit, ">=N" ">N" "<=N" "<N" compare, "%N" stops on every Nth hit.
struct HitCondition {
  enum Op { Always, Equal, AtLeast, Above, AtMost, Below, Every } op = Always;
  uint64_t n = 0;
  bool passes(uint64_t hits) const;
};
// Nothing when the text is none of the forms above.
std::optional<HitCondition> parseHitCondition(std::string_view text);

struct Breakpoint {
  int id = 0;
  int line = 0;
  std::string condition;  // a Lua expression; empty: none
  HitCondition hit;
  std::string problem;  // why it can never stop (a hit count that does not parse); empty: none
  uint64_t hits = 0;
};

class Breakpoints {
 public:
  // Replaces the breakpoints of one client path; returns them with their ids.
  const std::vector<Breakpoint>& set(const std::string& clientPath, std::vector<Breakpoint> breakpoints);
  void clear();
  bool empty() const { return lines_.empty(); }
  // A cheap first test for the line hook: does any file have a breakpoint on this line?
  bool anyOnLine(int line) const { return line >= 0 && static_cast<size_t>(line) < lines_.size() && lines_[line]; }
  // The breakpoint of a game path's line, or null.
  Breakpoint* find(std::string_view gamePath, int line);
  // The breakpoints of one client path (none: empty).
  const std::vector<Breakpoint>& of(const std::string& clientPath) const;
  // The client paths a game path matches.
  std::vector<std::string> clientPathsOf(std::string_view gamePath) const;

 private:
  void rebuildLines();

  std::map<std::string, std::vector<Breakpoint>> files_;
  std::unordered_map<std::string, const std::string*> matchCache_;  // game path -> client path (null: none)
  std::vector<bool> lines_;
  int nextId_ = 1;
};

// Does the client's path name the script of this game path?
bool pathMatches(std::string_view clientPath, std::string_view gamePath);

}  // namespace debug
