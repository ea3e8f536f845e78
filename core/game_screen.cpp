#include "core/game_screen.h"

namespace velmora {

namespace {
GameScreen current = GameScreen::kStartUp;
}  // namespace

GameScreen CurrentScreen() {
  return current;
}

ScreenScope::ScreenScope(GameScreen screen) : before_(current) {
  current = screen;
}

ScreenScope::~ScreenScope() {
  current = before_;
}

void ResetScreen() {
  current = GameScreen::kStartUp;
}

bool IsMatchTime(GameScreen screen) {
  return screen == GameScreen::kWipe || screen == GameScreen::kMatch;
}

const char* ScreenName(GameScreen screen) {
  switch (screen) {
    case GameScreen::kStartUp:
      return "start-up";
    case GameScreen::kTitle:
      return "title";
    case GameScreen::kControls:
      return "controls";
    case GameScreen::kDifficulty:
      return "difficulty";
    case GameScreen::kRounds:
      return "rounds";
    case GameScreen::kWipe:
      return "wipe";
    case GameScreen::kMatch:
      return "match";
    case GameScreen::kExitQuestion:
      return "exit-question";
    case GameScreen::kRoundEnd:
      return "round-end";
    case GameScreen::kResult:
      return "result";
    case GameScreen::kFarewell:
      return "farewell";
  }
  return "?";
}

}  // namespace velmora
