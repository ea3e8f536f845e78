#include <string>

#include "core/game_screen.h"
#include "core/game_state.h"
#include "core/keyboard.h"
#include "core/platform.h"
#include "core/screen.h"
#include "frontend/frontend.h"
#include "match/match.h"
#include "resources/loaders.h"

namespace velmora {

namespace {

const std::string kMarker = "\x10";

struct MenuEntry {
  float row;
  const char* plain;
  const char* highlighted;  // printed after the marker
};

// Both forms are 14 characters, so the words never move and a blank covers the marker.
constexpr MenuEntry kMenu[] = {
    {2, "    1 Player  ", "   1 Player  "},
    {4, "    2 Player  ", "   2 Player  "},
    {6, "    Controls  ", "   Controls  "},
    {8, "  Exit Velmora", " Exit Velmora"},
};

void PrintMenu() {
  for (int entry = 1; entry <= 4; ++entry) {
    const MenuEntry& line = kMenu[entry - 1];
    if (static_cast<float>(entry) == gs.menuChoice) {
      PrintCentered(line.row, kMarker + line.highlighted);
    } else {
      PrintCentered(line.row, line.plain);
    }
  }
}

void RunEntry() {
  if (gs.menuChoice == 1) {
    gs.playerCount = 1;
    gs.aiLevel = 0;
    ChooseDifficulty();
    if (gs.aiLevel != 0) PlayMatch();
  } else if (gs.menuChoice == 2) {
    gs.playerCount = 2;
    PlayMatch();
  } else if (gs.menuChoice == 3) {
    ShowControls();
  } else {
    Farewell();
  }
}

}  // namespace

void Startup() {
  ClearScreen();
  SetGraphicsMode();
  ResetPalette();
  SetPaletteEntry(255, 63, 63, 63);
  SetTextColour(255);
  LoadSprites();
}

void TitleMenu() {
  ScreenScope screen(GameScreen::kTitle);
  for (;;) {
    ResetPositions();
    LoadPalette("gfx\\title01.pal");
    LoadPicture("gfx\\title01.rec");
    // Keys typed while the picture loaded, or left over from the last screen, are lost.
    while (!PollKey().empty()) {
    }
    gs.menuChoice = 1;
    for (bool chosen = false; !chosen;) {
      PrintMenu();
      std::string key = PollKey();
      if (key == key::kUp) {
        if (gs.menuChoice > 1) gs.menuChoice -= 1;
      } else if (key == key::kDown) {
        if (gs.menuChoice < 4) gs.menuChoice += 1;
      } else if (key == key::kEnter) {
        RunEntry();
        chosen = true;
      }
    }
  }
}

void Farewell() {
  ScreenScope screen(GameScreen::kFarewell);
  SetTextMode();
  SetTextColour(7, 0);
  ClearScreen();
  PrintLine("Velmora v1.0");
  // How to reach us: README's "Report a problem", installed with the game.
  PrintLine("Made by the Velmora team - tell us how you liked it: README, Report a problem");
  PrintLine("");
  PrintLine("Thanks for playing!");
  EndProgram(0);
}

int RunGame() {
  try {
    Startup();
    TitleMenu();
  } catch (const ProgramEnd& end) {
    return end.status;
  }
}

}  // namespace velmora
