/*
 * Shows a fixed page of key help and holds it until Enter is pressed, then leaves the screen
 * cleared for its caller. The table pairs each text with its grid row.
 */
#include "core/game_screen.h"
#include "core/game_state.h"
#include "core/keyboard.h"
#include "core/screen.h"
#include "frontend/frontend.h"

namespace velmora {

namespace {

struct ControlsLine {
  float row;
  const char* text;
};

constexpr ControlsLine kControls[] = {
    {2, "VELMORA CONTROLS"},
    {6, "Player 1 controls:"},
    {7, "A - Move up"},
    {8, "Z - Move down"},
    {9, "X - Stop moving"},
    {10, "S - Serve ball"},
    {12, "Player 2 controls:"},
    {13, "Up arrow - Move up"},
    {14, "Down arrow - Move down"},
    {15, "End - Stop moving"},
    {16, "\\ - Serve ball"},
    {20, "Escape exits an active game."},
    {24, "Press ENTER to continue..."},
};

}  // namespace

void ShowControls() {
  ScreenScope screen(GameScreen::kControls);
  ClearScreen();
  // No colour is set here, so the page uses the caller's current text colour.
  for (const ControlsLine& line : kControls) PrintCentered(line.row, line.text);
  // Only Enter leaves; every other key is taken and thrown away.
  while (PollKey() != key::kEnter) {
  }
  ClearScreen();
}

}  // namespace velmora
