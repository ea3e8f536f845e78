#pragma once
// What the command line asked for.

#include <optional>
#include <string>

#include "platform/interactive/window_options.h"
#include "platform/net/net_options.h"

namespace velmora {

struct Options {
  bool headless = false;
  std::optional<std::string> script;    // a script to play, headless or in the window
  std::optional<std::string> record;    // write what is typed as a script
  WindowOptions window;                 // the pace and the window, as the window takes them
  net::NetOptions net;                  // playing with another machine
  std::optional<std::string> settings;  // --settings FILE: the settings file to read instead
  bool noSettings = false;              // --no-settings: read no settings file
  bool writeSettings = false;           // --write-settings: write the settings in force, end
  bool verbose = false;                 // --verbose: also what the libraries said, on errors
};

}  // namespace velmora
