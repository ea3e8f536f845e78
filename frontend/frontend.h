#pragma once
// Start-up, the title menu, the set-up screens, the controls screen and the farewell.

namespace velmora {

// Prepares the graphics screen, the palette, the text colour and the picture tables once.
// Called by RunGame before the title loop.
void Startup();

// The title loop and its menu; never returns (the farewell ends the program).
[[noreturn]] void TitleMenu();

// Leaves graphics mode, prints the farewell on the text screen and ends with status 0.
[[noreturn]] void Farewell();

// The difficulty screen of a one-player game: sets aiLevel on Enter, leaves it on Escape.
// Called by the title menu.
void ChooseDifficulty();

// The rounds screen that opens every match: sets roundLimit, 1 to 9. Called by PlayMatch.
void ChooseRounds();

// Lists both players' keys until Enter is pressed. Called by the title menu.
void ShowControls();

// Runs the whole game on the installed backend, from a fresh state, and returns the exit
// status. Called by the command line, the benchmark and end-to-end tests.
int RunGame();

}  // namespace velmora
