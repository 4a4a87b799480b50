#include "player/Options.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <stdexcept>

namespace {

double parseNumber(const std::string& option, const std::string& value, double min) {
  char* end = nullptr;
  double v = std::strtod(value.c_str(), &end);
  if (value.empty() || *end != '\0' || !(v >= min))
    throw std::invalid_argument("invalid value for " + option + ": '" + value + "'");
  return v;
}

// One table of options per command: name -> (takes a value, how to store it).
struct OptionSpec {
  bool takesValue;
  std::function<void(const std::string& option, const std::string& value)> apply;
};

void parseOptions(const std::vector<std::string>& args, size_t first, const std::map<std::string, OptionSpec>& table) {
  for (size_t i = first; i < args.size(); ++i) {
    const std::string& option = args[i];
    auto it = table.find(option);
    if (it == table.end()) throw std::invalid_argument("unknown option '" + option + "'");
    std::string value;
    if (it->second.takesValue) {
      if (i + 1 >= args.size()) throw std::invalid_argument("option " + option + " needs a value");
      value = args[++i];
    }
    it->second.apply(option, value);
  }
}

}  // namespace

const char* usageText() {
  return "usage: luahost run --package FILE --data DIR [--has-zip] [--frames N] [--fps N] [--fixed-step S] [--log FILE]\n"
         "                  [--pointer FRAME:press|move|release:X,Y]...\n"
         "                  [--probe-host NAME] [--ca-file FILE] [--astc-decoder none|astcenc]\n"
         "       luahost pack --assets DIR [--lua DIR] -o FILE\n";
}

Command parseCommandLine(const std::vector<std::string>& args) {
  Command cmd;
  if (args.size() < 2 || args[1] == "--help" || args[1] == "-h") return cmd;
  if (args[1] == "run") {
    cmd.kind = Command::Run;
    RunOptions& r = cmd.run;
    parseOptions(args, 2, {
        {"--package", {true, [&](auto&, auto& v) { r.package = v; }}},
        {"--data", {true, [&](auto&, auto& v) { r.data = v; }}},
        {"--has-zip", {false, [&](auto&, auto&) { r.hasZip = true; }}},
        {"--frames", {true, [&](auto& o, auto& v) { r.frames = static_cast<long>(parseNumber(o, v, 0)); }}},
        {"--fps", {true, [&](auto& o, auto& v) { r.fps = parseNumber(o, v, 0); }}},
        {"--fixed-step", {true, [&](auto& o, auto& v) {
           r.fixedStep = parseNumber(o, v, 0);
           if (r.fixedStep <= 0) throw std::invalid_argument("--fixed-step must be above 0");
         }}},
        {"--log", {true, [&](auto&, auto& v) { r.log = v; }}},
        {"--pointer", {true, [&](auto& o, auto& v) {
           auto step = engine::parsePointerStep(v);
           if (!step)
             throw std::invalid_argument("invalid value for " + o + ": '" + v + "' (FRAME:press|move|release:X,Y)");
           r.pointer.push_back(*step);
         }}},
        {"--probe-host", {true, [&](auto& o, auto& v) {
           if (v.empty()) throw std::invalid_argument(o + " needs a host name");
           r.probeHost = v;
         }}},
        {"--ca-file", {true, [&](auto&, auto& v) { r.caFile = v; }}},
        {"--astc-decoder", {true, [&](auto& o, auto& v) {
           if (v != "none" && v != "astcenc")
             throw std::invalid_argument("invalid value for " + o + ": '" + v + "' (none|astcenc)");
           r.astcDecoder = v;
         }}},
    });
    if (r.package.empty()) throw std::invalid_argument("run needs --package FILE");
    if (r.data.empty()) throw std::invalid_argument("run needs --data DIR");
  } else if (args[1] == "pack") {
    cmd.kind = Command::Pack;
    PackOptions& p = cmd.pack;
    parseOptions(args, 2, {
        {"--assets", {true, [&](auto&, auto& v) { p.assets = v; }}},
        {"--lua", {true, [&](auto&, auto& v) { p.lua = v; }}},
        {"-o", {true, [&](auto&, auto& v) { p.output = v; }}},
    });
    if (p.assets.empty()) throw std::invalid_argument("pack needs --assets DIR");
    if (p.output.empty()) throw std::invalid_argument("pack needs -o FILE");
  } else {
    throw std::invalid_argument("unknown command '" + args[1] + "'");
  }
  return cmd;
}
