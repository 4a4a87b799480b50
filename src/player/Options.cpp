/*
 * Turns the argument list into a Command and writes the help texts. The `commands` table decides
 * which names exist and feeds the usage lines, while one row table per command drives both
 * parseOptions and optionLines. parseCommandLine settles help and version first, then fills the
 * options of the one command named and checks how they combine. Bad input leaves as
 * std::invalid_argument.
 */
#include "player/Options.h"

#include <algorithm>
#include <stdexcept>

namespace {

struct CommandInfo {
  const char* name;
  const char* synopsis;  // after "luahost NAME "
  const char* summary;
};

const CommandInfo commands[] = {
    {"run", "(--package FILE | --dir GAME) --data DIR [options] [-- SCRIPT-ARGS...]", "run a game"},
    {"test", "(--package FILE | --dir GAME) [--data DIR] [-o HANDLER] [--junit FILE] [options] [SPEC...]",
     "run the game's busted specs inside the host"},
    {"pack", "--assets DIR [--lua DIR] -o FILE", "pack a game's files into a package"},
    {"api", "[--luals FILE] [--luacheck FILE]", "print the script API as Markdown, or write editor and luacheck files"},
};

const CommandInfo* findCommand(const std::string& name) {
  for (const CommandInfo& c : commands)
    if (name == c.name) return &c;
  return nullptr;
}

bool isHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// Arguments that are not options go to `positional` when the command takes any.
template <class Target>
void parseOptions(const std::vector<std::string>& args, size_t first, std::span<const OptionRow<Target>> rows,
                  Target& target, std::vector<std::string>* positional = nullptr) {
  for (size_t i = first; i < args.size(); ++i) {
    const std::string& option = args[i];
    // Without `positional`, a stray word falls through to the row lookup and is refused as an
    // unknown option. A lone "-" is looked up as an option too.
    if (positional && (option.empty() || option[0] != '-')) {
      positional->push_back(option);
      continue;
    }
    const OptionRow<Target>* row = nullptr;
    for (const auto& r : rows)
      if (option == r.name) row = &r;
    if (!row) throw std::invalid_argument("unknown option '" + option + "'");
    std::string value;
    // The next argument is taken whatever it looks like, so a value may start with a dash: "-1"
    // after an option that needs a value is its value. A switch passes an empty string to apply.
    if (row->value) {
      if (i + 1 >= args.size()) throw std::invalid_argument("option " + option + " needs a value");
      value = args[++i];
    }
    row->apply(target, option, value);
  }
}

template <class Target>
std::string optionLines(std::span<const OptionRow<Target>> rows) {
  constexpr size_t column = 28;
  std::string out;
  for (const auto& r : rows) {
    std::string left = std::string("  ") + r.name;
    if (r.value) left += std::string(" ") + r.value;
    // Help starts at column 28 with at least two spaces before it. "  --frames N" is 12 characters
    // and gets 16 spaces; from 27 characters on, the help moves to a line of its own.
    left += left.size() + 2 <= column ? std::string(column - left.size(), ' ') : "\n" + std::string(column, ' ');
    out += left + r.help + "\n";
  }
  out += std::string("  --help") + std::string(column - 8, ' ') + "show this help\n";
  return out;
}

}  // namespace

bool isCommand(const std::string& name) { return findCommand(name) != nullptr; }

std::string usageText() {
  std::string out;
  for (const CommandInfo& c : commands)
    out += std::string(out.empty() ? "usage: " : "       ") + "luahost " + c.name + " " + c.synopsis + "\n";
  out += "       luahost --version\n";
  out += "       luahost COMMAND --help\n\ncommands:\n";
  // Names are padded to 8, so "run" gets 5 spaces. The subtraction is unsigned: a name longer than
  // 8 characters would wrap it to a huge count.
  for (const CommandInfo& c : commands) out += std::string("  ") + c.name + std::string(8 - std::string(c.name).size(), ' ') + c.summary + "\n";
  return out;
}

std::string commandHelp(const std::string& command) {
  const CommandInfo* c = findCommand(command);
  if (!c) return usageText();
  std::string out = std::string("usage: luahost ") + c->name + " " + c->synopsis + "\n" + c->summary + "\n\noptions:\n";
  // A new command needs its line here as well, or its help ends with an empty option list.
  if (command == "run") out += optionLines(runOptionRows());
  if (command == "test") out += optionLines(testOptionRows());
  if (command == "pack") out += optionLines(packOptionRows());
  if (command == "api") out += optionLines(apiOptionRows());
  return out;
}

Command parseCommandLine(const std::vector<std::string>& args) {
  Command cmd;
  // args[0] is the program, and a fresh Command has kind Help, so a bare call asks for the general
  // help.
  if (args.size() < 2 || isHelp(args[1])) return cmd;
  if (args[1] == "--version") {
    cmd.kind = Command::Version;
    return cmd;
  }
  if (!findCommand(args[1])) throw std::invalid_argument("unknown command '" + args[1] + "'");
  cmd.name = args[1];
  // Help is looked for before options are parsed, so it wins over mistakes elsewhere on the line.
  // The scan stops at "--": in `run --dir g -- -h` the "-h" reaches the script.
  for (size_t i = 2; i < args.size() && args[i] != "--"; ++i)
    if (isHelp(args[i])) {
      cmd.kind = Command::CommandHelp;
      return cmd;
    }
  if (cmd.name == "run") {
    cmd.kind = Command::Run;
    RunOptions& r = cmd.run;
    // What follows "--" belongs to the game's start script (its `arg`), as with Lua's interpreter.
    auto dashes = std::find(args.begin() + 2, args.end(), "--");
    // Only the part before the first "--" is parsed; without one, `dashes` is the end and that is
    // the whole line. A second "--" stays among the script's arguments.
    parseOptions(std::vector<std::string>(args.begin(), dashes), 2, runOptionRows(), r);
    if (dashes != args.end()) r.scriptArgs.assign(dashes + 1, args.end());
    // Combinations are checked after all options are in, so their order does not matter. An empty
    // string counts as not given.
    if (!r.package.empty() && !r.dir.empty()) throw std::invalid_argument("run takes --package FILE or --dir GAME, not both");
    if (r.package.empty() && r.dir.empty()) throw std::invalid_argument("run needs --package FILE or --dir GAME");
    if (r.watch && r.dir.empty()) throw std::invalid_argument("--watch needs --dir GAME");
    if (r.data.empty()) throw std::invalid_argument("run needs --data DIR");
    if (r.debugWait && r.debugPort < 0) throw std::invalid_argument("--debug-wait needs --debug [HOST:]PORT");
  } else if (cmd.name == "test") {
    cmd.kind = Command::Test;
    TestOptions& t = cmd.test;
    parseOptions(args, 2, testOptionRows(), t, &t.specs);
    if (!t.package.empty() && !t.dir.empty()) throw std::invalid_argument("test takes --package FILE or --dir GAME, not both");
    if (t.package.empty() && t.dir.empty()) throw std::invalid_argument("test needs --package FILE or --dir GAME");
  } else if (cmd.name == "api") {
    cmd.kind = Command::Api;
    parseOptions(args, 2, apiOptionRows(), cmd.api);
  } else {
    // findCommand has already refused unknown names, so only "pack" gets here. A command added to
    // the table without its own branch would be parsed as pack.
    cmd.kind = Command::Pack;
    PackOptions& p = cmd.pack;
    parseOptions(args, 2, packOptionRows(), p);
    if (p.assets.empty()) throw std::invalid_argument("pack needs --assets DIR");
    if (p.output.empty()) throw std::invalid_argument("pack needs -o FILE");
  }
  return cmd;
}
