#pragma once
// What the command line asked for.

#include <optional>
#include <string>

namespace velmora {

// What the command line asked of the window; the window backend gets it as its own
// WindowOptions. The defaults are the window's defaults.
struct WindowRequest {
  int speed = 140;               // match passes per second, 30 to 1000
  bool fullscreen = false;       // start in desktop fullscreen
  bool aspect = true;            // 4:3 as a PC monitor showed this mode; false: square pixels
  bool integerScale = false;     // snap the picture to whole-number scales
  bool smooth = true;            // smooth the last, fractional step of the upscale
  int scale = 3;                 // window width is scale x 320
  std::string renderer;          // SDL render driver name, empty to choose by the machine
  bool stats = false;            // print pacing and CPU figures at exit
  bool keyRepeat = false;        // let the keyboard's auto-repeat reach the match keys too
  bool pauseOnFocusLoss = true;  // pause a match while the window does not have the keyboard
};

struct Options {
  bool headless = false;
  std::optional<std::string> script;  // a script to play, headless or in the window
  std::optional<std::string> record;  // write what is typed as a script
  WindowRequest window;
};

}  // namespace velmora
