// The player's command line: `luahost run ...` and `luahost pack ...`.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/Pointer.h"

struct RunOptions {
  std::string package;
  std::string data;
  bool hasZip = false;
  long frames = -1;  // -1: until the scripts quit
  double fps = 60;
  double fixedStep = 0.02;
  std::string log;
  std::vector<engine::PointerStep> pointer;  // scripted pointer input, in the order given
  std::string probeHost = "localhost";  // the server connection's address-family probe
  std::string caFile;  // an extra CA certificate file for HTTPS downloads (the system's store stays)
  std::string astcDecoder = "none";  // the bundle runner's ASTC block decoders: "none" or "astcenc"
};

struct PackOptions {
  std::string assets;
  std::string lua;
  std::string output;
};

struct Command {
  enum Kind { Run, Pack, Help } kind = Help;
  RunOptions run;
  PackOptions pack;
};

// Parses argv; throws std::invalid_argument with a message for the user on bad arguments.
Command parseCommandLine(const std::vector<std::string>& args);
const char* usageText();
