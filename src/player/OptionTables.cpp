// The option tables of the player's commands: one row per option, in the order `--help` lists them.
#include <cstdlib>
#include <stdexcept>

#include "player/Options.h"

namespace {

// Reads the whole of value as a number of at least min, or throws. "1e3" gives 1000; "60fps" is
// refused because strtod stops at the "f".
double number(const std::string& option, const std::string& value, double min) {
  char* end = nullptr;
  double v = std::strtod(value.c_str(), &end);
  // An empty text also leaves end at a terminator, hence its own test. The negated comparison
  // refuses "nan" as well, which v < min would let through.
  if (value.empty() || *end != '\0' || !(v >= min))
    throw std::invalid_argument("invalid value for " + option + ": '" + value + "'");
  return v;
}

// Being [[noreturn]], it lets callers go on as if the value were good, and lets logLevel end
// without a return.
[[noreturn]] void invalid(const std::string& option, const std::string& value, const char* expected) {
  throw std::invalid_argument("invalid value for " + option + ": '" + value + "' (" + expected + ")");
}

using Run = RunOptions;

// "WxH" with both sides in 1..render::MAXIMUM_SIDE.
void size(Run& r, const std::string& option, const std::string& value) {
  constexpr const char* expected = "WxH, each side 1 to 16384";
  // The limit is spelled out in the message above, so a change of the constant stops the build
  // until both agree.
  static_assert(render::MAXIMUM_SIDE == 16384);
  size_t x = value.find('x');
  // Both sides go through the same check, and an error quotes the whole value, not the half that
  // failed. A number too large for long comes back from strtol as the largest long and fails the
  // upper bound.
  auto side = [&](const std::string& text) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < 1 || v > render::MAXIMUM_SIDE) invalid(option, value, expected);
    return static_cast<int>(v);
  };
  if (x == std::string::npos) invalid(option, value, expected);
  // "1280x720" splits at index 4 into 1280 and 720. "1280x" leaves an empty height, and in "1x2x3"
  // the height "2x3" stops at its "x"; both are refused.
  r.width = side(value.substr(0, x));
  r.height = side(value.substr(x + 1));
}

// "[HOST:]PORT" with PORT 0..65535; an IPv6 host in brackets ("[::1]:4711").
void debugAddress(Run& r, const std::string& option, const std::string& value) {
  constexpr const char* expected = "[HOST:]PORT, PORT 0 to 65535";
  // The last colon separates the port, since an IPv6 host has colons of its own: "[::1]:4711"
  // splits into "[::1]" and "4711", and the brackets are then cut to give "::1".
  size_t colon = value.rfind(':');
  std::string host = colon == std::string::npos ? "" : value.substr(0, colon);
  std::string port = colon == std::string::npos ? value : value.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  char* end = nullptr;
  long v = std::strtol(port.c_str(), &end, 10);
  // An empty host is an error only when a colon was written: "4711" is fine, while ":4711" and
  // "[]:4711" are refused.
  if (port.empty() || *end != '\0' || v < 0 || v > 65535 || (colon != std::string::npos && host.empty()))
    invalid(option, value, expected);
  // With a port alone, debugHost keeps the value it had.
  if (!host.empty()) r.debugHost = host;
  r.debugPort = static_cast<int>(v);
}

// "N:FILE" with N a frame number from 1.
void screenshot(Run& r, const std::string& option, const std::string& value) {
  // The first colon ends the frame number, so the file name may contain more of them:
  // "10:shots/a:b.png" gives frame 10 and "shots/a:b.png".
  size_t colon = value.find(':');
  std::string frame = value.substr(0, colon);
  char* end = nullptr;
  long n = std::strtol(frame.c_str(), &end, 10);
  // The missing colon needs its own test, because npos + 1 wraps to 0 and would pass the last one.
  // That last test refuses an empty file name, as in "10:".
  if (colon == std::string::npos || frame.empty() || *end != '\0' || n < 1 || colon + 1 >= value.size())
    invalid(option, value, "N:FILE, N from 1");
  r.screenshots.push_back({n, value.substr(colon + 1)});
}

void maxPicturePixels(Run& r, const std::string& option, const std::string& value) {
  static_assert(engine::picture::DEFAULT_MAX_PIXELS == 67108864);  // the help line's default
  double n = number(option, value, 1);
  // The bound, 2 to the 53rd, is tested first so that the cast stays within int64_t, even for
  // "inf". Up to there a double holds whole numbers exactly, so the round trip fails only for
  // fractions: 1.5 becomes 1 and is refused.
  if (n > 9007199254740992.0 || n != static_cast<double>(static_cast<int64_t>(n))) invalid(option, value, "a whole number from 1");
  r.maxPicturePixels = static_cast<int64_t>(n);
}

// The words must match exactly, in lower case. The Assert and Exception levels have no word here.
engine::LogLevel logLevel(const std::string& option, const std::string& value) {
  if (value == "debug") return engine::LogLevel::Debug;
  if (value == "info") return engine::LogLevel::Info;
  if (value == "warning") return engine::LogLevel::Warning;
  if (value == "error") return engine::LogLevel::Error;
  invalid(option, value, "debug|info|warning|error");
}

// The fields `run` and `test` share, for either's table.
template <class T>
void setPackage(T& t, const std::string&, const std::string& v) { t.package = v; }
template <class T>
void setDir(T& t, const std::string&, const std::string& v) { t.dir = v; }
// The option takes no value; the two unused strings are there so that the setter has the same
// shape as the others in the tables.
template <class T>
void setHasZip(T& t, const std::string&, const std::string&) { t.hasZip = true; }
// Returns the argument itself, not a copy, so the result lives no longer than value. The setters
// below store it at once.
const std::string& fileName(const std::string& option, const std::string& value) {
  if (value.empty()) throw std::invalid_argument(option + " needs a file name");
  return value;
}

template <class T>
void setLog(T& t, const std::string&, const std::string& v) { t.log = v; }
// A template cannot be shared through the tables unless both option types name the field alike:
// here logLevel, above log, dir, package and hasZip.
template <class T>
void setLogLevel(T& t, const std::string& o, const std::string& v) { t.logLevel = logLevel(o, v); }

using Pack = PackOptions;
using Test = TestOptions;
using S = const std::string;

// Help texts used by both the run and the test table, kept once so that the two cannot drift
// apart.
constexpr const char* kPackageHelp = "the game's package (a zip file with assets/ entries)";
constexpr const char* kDirHelp = "a game folder laid out like a package (GAME/assets/...), instead of --package";
constexpr const char* kHasZipHelp = "archive mode: unpack the package's assets/lua.zip into the data directory";

// A row holds the option's name, the placeholder of its value (nullptr when it takes none), its
// help text and the setter that checks and stores the value. A setter gets one option at a time,
// so rules joining two, such as --watch with --dir, are not checked here. Repeatable options
// append to a list; the others overwrite, so the last one given counts.
const OptionRow<Run> runRows[] = {
    {"--package", "FILE", kPackageHelp, &setPackage<Run>},
    {"--dir", "GAME", kDirHelp, &setDir<Run>},
    {"--watch", nullptr, "with --dir: restart the game on every change under GAME (the data stays)",
     [](Run& r, S&, S&) { r.watch = true; }},
    {"--data", "DIR", "the persistent data directory (created when missing)", [](Run& r, S&, S& v) { r.data = v; }},
    {"--has-zip", nullptr, kHasZipHelp, &setHasZip<Run>},
    {"--frames", "N", "stop after N frames (default: run until the scripts quit)",
     [](Run& r, S& o, S& v) { r.frames = static_cast<long>(number(o, v, 0)); }},
    {"--fps", "N", "frames per second (default 60; 0 runs frames back to back)",
     [](Run& r, S& o, S& v) { r.fps = number(o, v, 0); }},
    {"--fixed-step", "S", "the fixed simulation step in seconds (default 0.02)",
     [](Run& r, S& o, S& v) {
       // number() accepts its minimum, so 0 gets through it and has to be refused separately.
       r.fixedStep = number(o, v, 0);
       if (r.fixedStep <= 0) throw std::invalid_argument("--fixed-step must be above 0");
     }},
    {"--fixed-clock", nullptr, "advance time by one frame step a frame (1/fps; 1/60 with --fps 0), not the wall clock",
     [](Run& r, S&, S&) { r.fixedClock = true; }},
    {"--log", "FILE", "copy every log line to FILE (exit status 4 when it cannot be written)", &setLog<Run>},
    {"--report", "FILE|fd:N", "write the scripts' Engine.Report lines (JSON) to FILE or the inherited descriptor N (exit status 4 when it cannot be written)",
     [](Run& r, S& o, S& v) {
       // Only emptiness is checked; "fd:N" is stored as text and not taken apart here.
       if (v.empty()) throw std::invalid_argument(o + " needs a file or fd:N");
       r.report = v;
     }},
    {"--pointer", "FRAME:ACTION", "press:X,Y, move:X,Y or release[:X,Y] at the start of FRAME (repeatable)",
     [](Run& r, S& o, S& v) {
       // The step is dereferenced only after invalid() has had its chance to throw. Steps are kept
       // in the order given, not sorted by frame.
       auto step = engine::parsePointerStep(v);
       if (!step) invalid(o, v, "FRAME:press|move|release:X,Y");
       r.pointer.push_back(*step);
     }},
    {"--key", "FRAME:down|up:NAME", "press or let go of a key at the start of FRAME (SDL's key names in lower case; repeatable)",
     [](Run& r, S& o, S& v) {
       auto step = engine::parseKeyStep(v);
       if (!step) invalid(o, v, "FRAME:down|up:NAME with NAME one of SDL's key names in lower case, such as a, space, escape, left shift, f11");
       r.keys.push_back(*step);
     }},
    {"--external", "FRAME:JSON", "call the scripts' onExternalInterface(JSON) at the start of FRAME, as the device would (repeatable)",
     [](Run& r, S& o, S& v) {
       // JSON has colons of its own, so only the first one splits: 30:{"a":1} gives frame 30 and
       // {"a":1}.
       size_t colon = v.find(':');
       // A missing colon becomes an empty optional, so the test below refuses it together with a
       // frame that does not parse.
       auto frame = colon == std::string::npos ? std::nullopt : engine::parseStepFrame(v.substr(0, colon));
       if (!frame || *frame < 1) invalid(o, v, "FRAME:JSON, FRAME from 1");
       // The text after the colon is passed on unchecked, so "5:" stores an empty string.
       r.external.push_back({*frame, v.substr(colon + 1)});
     }},
    {"--probe-host", "NAME", "host whose first address picks IPv6 or IPv4 for the server link (default localhost)",
     [](Run& r, S& o, S& v) {
       if (v.empty()) throw std::invalid_argument(o + " needs a host name");
       r.probeHost = v;
     }},
    {"--ca-file", "FILE", "an extra CA certificate for HTTPS downloads (the system's store stays in use)",
     [](Run& r, S&, S& v) { r.caFile = v; }},
    {"--astc-decoder", "none|astcenc", "block decoders for ASTC textures in bundle decodes (default none)",
     [](Run& r, S& o, S& v) {
       if (v != "none" && v != "astcenc") invalid(o, v, "none|astcenc");
       r.astcDecoder = v;
     }},
    {"--max-picture-pixels", "N", "refuse pictures (LoadImage, the loading background) of more than N pixels (default 67108864)",
     &maxPicturePixels},
    {"--console", nullptr, "put the debug console on the boot object", [](Run& r, S&, S&) { r.console = true; }},
    {"--profile", "FILE", "write a trace-event profile (frames, script callbacks, worker jobs) to FILE at the end",
     [](Run& r, S& o, S& v) { r.profile = fileName(o, v); }},
    {"--profile-lua", "FILE", "write LuaJIT's sampling profile of the scripts to FILE as folded stacks at the end",
     [](Run& r, S& o, S& v) { r.profileLua = fileName(o, v); }},
    {"--screenshot", "N:FILE", "write the screen after frame N as a PNG picture (repeatable; exit status 4 when one is not written)", &screenshot},
    {"--window", nullptr, "show the game in a window (closing it quits the game)", [](Run& r, S&, S&) { r.window = true; }},
    {"--title", "TEXT", "the window's title (default: the package's or game folder's name)",
     [](Run& r, S&, S& v) { r.title = v; }},
    {"--fullscreen", nullptr, "start the window on the whole screen (F11 toggles it)",
     [](Run& r, S&, S&) { r.fullscreen = true; }},
    {"--size", "WxH", "the screen's size in pixels (default 1280x720)", &size},
    {"--version-code", "N", "the installed version code the package manager reports (default 1)",
     [](Run& r, S& o, S& v) {
       // The upper limit is tested before the cast, which would be undefined for a value outside
       // int. The comparison then refuses fractions: 2.5 becomes 2 and differs.
       double code = number(o, v, 1);
       if (code > 2147483647 || code != static_cast<int>(code)) invalid(o, v, "a whole number from 1");
       r.versionCode = static_cast<int>(code);
     }},
    {"--obb-dir", "DIR", "where expansion files main.<versionCode>.<package>.obb are found (default: beside the package)",
     [](Run& r, S& o, S& v) {
       if (v.empty()) throw std::invalid_argument(o + " needs a directory");
       r.obbDir = v;
     }},
    {"--log-level", "debug|info|warning|error",
     "the least level printed on standard output (default debug; info hides the host's own D lines, not print)",
     &setLogLevel<Run>},
    {"--log-time", nullptr, "begin every log line with the seconds since start-up",
     [](Run& r, S&, S&) { r.logTime = true; }},
    {"--keep-running", nullptr, "run on when the scripts fail to start or their archive to unpack (the loading screen stays, as on a device)",
     [](Run& r, S&, S&) { r.keepRunning = true; }},
    {"--strict", nullptr, "end the run with exit status 3 at the first script error",
     [](Run& r, S&, S&) { r.strict = true; }},
    {"--debug", "[HOST:]PORT", "let a debugger attach over the Debug Adapter Protocol (host 127.0.0.1; port 0: any)",
     &debugAddress},
    {"--debug-wait", nullptr, "with --debug: hold the start script until the debugger's configurationDone",
     [](Run& r, S&, S&) { r.debugWait = true; }},
};

// These rows fill TestOptions, reusing the shared setters. "-o" names an output handler here but
// the package file in packRows; the tables are separate, so the two do not clash.
const OptionRow<Test> testRows[] = {
    {"--package", "FILE", kPackageHelp, &setPackage<Test>},
    {"--dir", "GAME", kDirHelp, &setDir<Test>},
    {"--data", "DIR", "the persistent data directory (default: a fresh temporary one, removed afterwards)",
     [](Test& t, S&, S& v) { t.data = v; }},
    {"--has-zip", nullptr, kHasZipHelp, &setHasZip<Test>},
    {"-o", "utfTerminal|plainTerminal|TAP|junit|json|gtest",
     "busted's output handler on standard output (default utfTerminal on a terminal, else plainTerminal)",
     [](Test& t, S& o, S& v) {
       // output is assigned only on a match, so a name such as "xml" leaves it as it was and the
       // comparison after the loop refuses it. A new handler must be added to this list, to the
       // message and to the placeholder above.
       for (const char* name : {"utfTerminal", "plainTerminal", "TAP", "junit", "json", "gtest"})
         if (v == name) t.output = v;
       if (t.output != v) invalid(o, v, "utfTerminal|plainTerminal|TAP|junit|json|gtest");
     }},
    {"--junit", "FILE", "also write a JUnit XML report to FILE", [](Test& t, S&, S& v) { t.junit = v; }},
    {"--log", "FILE", "write every log line of the host to FILE", &setLog<Test>},
    {"--log-level", "debug|info|warning|error", "the least level of the host's lines on standard error (default warning)",
     &setLogLevel<Test>},
    {"--time-limit", "S", "seconds a test may wait for the host with Test.frames or Test.waitUntil (default 30)",
     [](Test& t, S& o, S& v) {
       // As with --fixed-step, the minimum of 0 is inclusive in number(), so the next line refuses
       // 0 itself; 0.5 is accepted.
       t.limit = number(o, v, 0);
       if (t.limit <= 0) throw std::invalid_argument(o + " must be above 0");
     }},
};

// These setters store their text unchecked, empty values included.
const OptionRow<Pack> packRows[] = {
    {"--assets", "DIR", "every file below DIR becomes the entry assets/<relative path>",
     [](Pack& p, S&, S& v) { p.assets = v; }},
    {"--lua", "DIR", "also pack DIR as assets/lua.zip (the script archive of archive mode)",
     [](Pack& p, S&, S& v) { p.lua = v; }},
    {"-o", "FILE", "the package to write", [](Pack& p, S&, S& v) { p.output = v; }},
};


// Each row fills its own field, so giving both options sets both; nothing here chooses between
// them.
const OptionRow<ApiOptions> apiRows[] = {
    {"--luals", "FILE", "write a definition file for the Lua language server instead of Markdown",
     [](ApiOptions& a, S&, S& v) { a.luals = v; }},
    {"--luacheck", "FILE", "write a luacheck configuration of the host's globals instead of Markdown",
     [](ApiOptions& a, S&, S& v) { a.luacheck = v; }},
};

}  // namespace

// The arrays are local to this source file, and these functions give other code its view of them.
// The spans point at arrays that last for the whole run and take their length from them, so a new
// row needs no count changed.
std::span<const OptionRow<RunOptions>> runOptionRows() { return runRows; }
std::span<const OptionRow<PackOptions>> packOptionRows() { return packRows; }
std::span<const OptionRow<ApiOptions>> apiOptionRows() { return apiRows; }
std::span<const OptionRow<TestOptions>> testOptionRows() { return testRows; }
