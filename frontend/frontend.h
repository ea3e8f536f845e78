#pragma once
// Start-up, the title menu, the set-up screens, the controls screen and the farewell.

#include "frontend/setup_screens.h"

namespace velmora {

// Prepares the graphics screen, the palette, the text colour and the picture tables once.
// Called by RunGame before the title loop.
void Startup();

// The title loop and its menu; never returns (the farewell ends the program).
[[noreturn]] void TitleMenu();

// Leaves graphics mode, prints the farewell on the text screen and ends with status 0.
[[noreturn]] void Farewell();

// Lists both players' keys until Enter is pressed. Called by the title menu.
void ShowControls();

// Runs the whole game on the machine as its caller set it up, from ResetMachine() on (the
// backend, the data folders, a listener), and returns the exit status. Called by the command
// line, the benchmark and end-to-end tests.
int RunGame();

}  // namespace velmora
