// The player's command line: `luahost run ...` and `luahost pack ...`. Each command
// has one table of options (OptionTables.cpp); the table drives both parsing and `COMMAND --help`,
// so a new option is one row there and one field here.
#pragma once
#include <csignal>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/Keyboard.h"
#include "platform/engine/Log.h"
#include "platform/engine/Pointer.h"
#include "platform/engine/picture/Picture.h"
#include "platform/render/Presenter.h"

class ReloadChannel;

struct RunOptions {
  std::string package;
  std::string dir;     // a game folder laid out like a package, instead of --package
  bool watch = false;  // restart the game when a file under dir changes
  std::string data;
  bool hasZip = false;
  long frames = -1;  // -1: until the scripts quit
  double fps = 60;
  double fixedStep = 0.02;
  bool fixedClock = false;  // time advances by one frame step a frame (1/fps; 1/60 with --fps 0)
  std::string log;
  std::string report;  // --report FILE or fd:N: the scripts' Engine.Report lines
  std::vector<engine::PointerStep> pointer;  // scripted pointer input, in the order given
  std::vector<engine::KeyStep> keys;         // scripted keys, in the order given
  struct ExternalCall {
    int64_t frame;
    std::string json;
  };
  std::vector<ExternalCall> external;  // calls of the scripts' onExternalInterface, in the order given
  std::string probeHost = "localhost";  // the server connection's address-family probe
  std::string caFile;  // an extra CA certificate file for HTTPS downloads (the system's store stays)
  int64_t maxPicturePixels = engine::picture::DEFAULT_MAX_PIXELS;  // pictures from outside above it are refused
  std::string astcDecoder = "none";  // the bundle runner's ASTC block decoders: "none" or "astcenc"
  std::vector<render::Screenshot> screenshots;  // pictures after chosen frames, in the order given
  bool window = false;
  std::string title;        // the window's; empty: the package's or game folder's name
  bool fullscreen = false;  // the window starts on the whole screen
  int width = 1280;  // the simulated screen
  int height = 720;
  bool console = false;  // the debug console on the boot object
  std::string profile;     // trace-event JSON of the run, written at its end
  std::string profileLua;  // the scripts' sampling profile as folded stacks
  int versionCode = 1;  // the installed package's version code, as the package manager reports it
  std::string obbDir;   // where expansion files are looked for; empty: beside the package
  engine::LogLevel logLevel = engine::LogLevel::Debug;  // the least level on standard output
  bool logTime = false;
  bool keepRunning = false;  // scripts that fail to start leave the loading screen up, as on a device
  bool strict = false;       // any script error during the run ends it
  std::string debugHost = "127.0.0.1";  // --debug [HOST:]PORT: a debugger client may attach
  int debugPort = -1;                   // -1: no debugger (no hook, nothing costs); 0: any free port
  bool debugWait = false;               // hold the start script until the client's configurationDone
  // Set by the watcher of a game folder for the runs it starts.
  const volatile std::sig_atomic_t* stop = nullptr;  // turns nonzero: end the run as a closed window does
  ReloadChannel* reloads = nullptr;  // script files to reload in place, between frames
  bool appendLog = false;  // a restarted run adds to the --log file of the runs before it
  std::vector<std::string> scriptArgs;  // after "--": the start script's arg[1..n]
  bool logToStandardError = false;  // the console's log lines on standard error (standard output is taken)
};

struct TestOptions {
  std::string package;
  std::string dir;
  std::string data;  // empty: a fresh temporary folder, removed afterwards
  bool hasZip = false;
  std::string output;  // busted's output handler; empty: utfTerminal on a terminal, else plainTerminal
  std::string junit;   // a JUnit XML report as well
  std::string log;
  engine::LogLevel logLevel = engine::LogLevel::Warning;  // on standard error
  double limit = 30;  // seconds a test may wait for the host
  std::vector<std::string> specs;  // empty: GAME/spec (--dir) or ./spec
};

struct ApiOptions {
  std::string luals;     // a definition file for the Lua language server
  std::string luacheck;  // a luacheck configuration of the host's globals
};

struct PackOptions {
  std::string assets;
  std::string lua;
  std::string output;
};

// One row of a command's option table.
template <class Target>
struct OptionRow {
  const char* name;   // "--frames"
  const char* value;  // the value's placeholder ("N"); nullptr for a switch
  const char* help;   // one line
  void (*apply)(Target& target, const std::string& option, const std::string& value);
};

std::span<const OptionRow<RunOptions>> runOptionRows();
std::span<const OptionRow<PackOptions>> packOptionRows();
std::span<const OptionRow<ApiOptions>> apiOptionRows();
std::span<const OptionRow<TestOptions>> testOptionRows();

struct Command {
  enum Kind { Run, Test, Pack, Api, Help, CommandHelp, Version } kind = Help;
  std::string name;  // the command whose help was asked for
  RunOptions run;
  TestOptions test;
  PackOptions pack;
  ApiOptions api;
};

// Parses argv; throws std::invalid_argument with a message for the user on bad arguments.
Command parseCommandLine(const std::vector<std::string>& args);
bool isCommand(const std::string& name);
// The short usage of every command, and one command's usage with a line per option.
std::string usageText();
std::string commandHelp(const std::string& command);
