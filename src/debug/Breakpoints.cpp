/*
 * Stores breakpoints by client path and finds the one for a script's line. set replaces one path's
 * list, then drops matchCache_ and rebuilds lines_, because both are derived from files_: the
 * cache points at its keys, and lines_ marks each line that has a breakpoint in some file. find
 * resolves a game path once through the cache, then searches that file's list.
 */
#include "debug/Breakpoints.h"

#include <charconv>

namespace debug {

bool HitCondition::passes(uint64_t hits) const {
  switch (op) {
    case Always: return true;
    case Equal: return hits == n;
    case AtLeast: return hits >= n;
    case Above: return hits > n;
    case AtMost: return hits <= n;
    case Below: return hits < n;
    // "%3" passes hits 3, 6 and 9; n is tested first because a remainder by zero is undefined.
    case Every: return n != 0 && hits % n == 0;
  }
  return true;
}

std::optional<HitCondition> parseHitCondition(std::string_view text) {
  auto trim = [](std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
  };
  text = trim(text);
  if (text.empty()) return HitCondition{};
  // Two-character forms come first: were ">" tried before ">=", the text ">=5" would leave "=5",
  // which does not parse.
  static constexpr std::pair<std::string_view, HitCondition::Op> forms[] = {
      {"==", HitCondition::Equal}, {">=", HitCondition::AtLeast}, {"<=", HitCondition::AtMost},
      {">", HitCondition::Above},  {"<", HitCondition::Below},    {"%", HitCondition::Every}};
  HitCondition c{HitCondition::Equal, 0};
  for (const auto& [prefix, op] : forms) {
    if (text.substr(0, prefix.size()) == prefix) {
      c.op = op;
      text = trim(text.substr(prefix.size()));
      break;
    }
  }
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), c.n);
  // The whole rest must be one number, so "5x", "-1", a lone ">" and a value too large for n are
  // refused.
  if (text.empty() || ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  if (c.op == HitCondition::Every && c.n == 0) return std::nullopt;
  return c;
}

bool pathMatches(std::string_view clientPath, std::string_view gamePath) {
  if (gamePath.empty() || clientPath.size() < gamePath.size()) return false;
  if (clientPath.substr(clientPath.size() - gamePath.size()) != gamePath) return false;
  // For src/Main.lua, /a/src/Main.lua matches and /a/mysrc/Main.lua does not; equal lengths are
  // tested first, as there is then no character before the match.
  return clientPath.size() == gamePath.size() || clientPath[clientPath.size() - gamePath.size() - 1] == '/' ||
         clientPath[clientPath.size() - gamePath.size() - 1] == '\\';
}

const std::vector<Breakpoint>& Breakpoints::set(const std::string& clientPath, std::vector<Breakpoint> breakpoints) {
  for (Breakpoint& b : breakpoints) b.id = nextId_++;
  matchCache_.clear();
  auto& slot = files_[clientPath];
  slot = std::move(breakpoints);
  if (slot.empty()) files_.erase(clientPath);
  rebuildLines();
  // slot dangles if the entry was erased, so the list is looked up again; of then returns its
  // static empty list.
  return of(clientPath);
}

void Breakpoints::clear() {
  files_.clear();
  matchCache_.clear();
  lines_.clear();
}

void Breakpoints::rebuildLines() {
  lines_.clear();
  for (const auto& [path, list] : files_)
    for (const Breakpoint& b : list) {
      if (b.line < 0) continue;
      if (static_cast<size_t>(b.line) >= lines_.size()) lines_.resize(static_cast<size_t>(b.line) + 1);
      lines_[static_cast<size_t>(b.line)] = true;
    }
}

Breakpoint* Breakpoints::find(std::string_view gamePath, int line) {
  auto cached = matchCache_.find(std::string(gamePath));
  if (cached == matchCache_.end()) {
    const std::string* match = nullptr;
    // The longest client path wins when two checkouts end the same way.
    for (const auto& [path, list] : files_)
      if (pathMatches(path, gamePath) && (!match || path.size() > match->size())) match = &path;
    cached = matchCache_.emplace(std::string(gamePath), match).first;
  }
  if (!cached->second) return nullptr;
  // The lookup cannot miss, since each change of files_ clears the cache. The pointer returned
  // stays valid until the next set or clear.
  for (Breakpoint& b : files_.find(*cached->second)->second)
    if (b.line == line) return &b;
  return nullptr;
}

const std::vector<Breakpoint>& Breakpoints::of(const std::string& clientPath) const {
  static const std::vector<Breakpoint> none;
  auto it = files_.find(clientPath);
  return it == files_.end() ? none : it->second;
}

std::vector<std::string> Breakpoints::clientPathsOf(std::string_view gamePath) const {
  std::vector<std::string> out;
  for (const auto& [path, list] : files_)
    if (pathMatches(path, gamePath)) out.push_back(path);
  return out;
}

}  // namespace debug
