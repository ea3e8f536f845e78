#include "core/game_state.h"

#include <cmath>

#include "core/screen.h"

namespace velmora {

GameState gs;

const std::array<StateField, 19>& StateFields() {
  static const std::array<StateField, 19> fields{{
      {"p1Y", &GameState::p1Y},
      {"p2Y", &GameState::p2Y},
      {"p1Move", &GameState::p1Move},
      {"p2Move", &GameState::p2Move},
      {"p1Frame", &GameState::p1Frame},
      {"p2Frame", &GameState::p2Frame},
      {"ballX", &GameState::ballX},
      {"ballY", &GameState::ballY},
      {"ballDX", &GameState::ballDX},
      {"ballDY", &GameState::ballDY},
      {"ballHolder", &GameState::ballHolder},
      {"playerCount", &GameState::playerCount},
      {"aiLevel", &GameState::aiLevel},
      {"roundLimit", &GameState::roundLimit},
      {"roundNo", &GameState::roundNo},
      {"p1Goals", &GameState::p1Goals},
      {"p2Goals", &GameState::p2Goals},
      {"compServeY", &GameState::compServeY},
      {"menuChoice", &GameState::menuChoice},
  }};
  return fields;
}

void ResetGameState() {
  gs = GameState{};
}

int Whole(float x) {
  // lrint follows the current rounding mode, which is round-half-even unless someone changed
  // it; the game never does. It compiles to one instruction, which matters: every plotted
  // pixel converts three numbers.
  return static_cast<int>(std::lrint(x));
}

float Floor(float x) {
  return std::floor(x);
}

float Trunc(float x) {
  return std::trunc(x);
}

void PrintCentered(float row, std::string_view text) {
  float column = 20.0f - static_cast<float>(text.size()) / 2.0f;
  MoveCursor(row, static_cast<float>(Whole(column)));
  PrintText(text);
}

void ResetPositions() {
  gs.p1Frame = 1;
  gs.p2Frame = 1;
  gs.p1Y = 68;
  gs.p2Y = 68;
  gs.ballX = 160;
  gs.ballY = 92;
  gs.p1Move = 0;
  gs.p2Move = 0;
}

std::string NumberText(float n) {
  return " " + std::to_string(Whole(n));
}

}  // namespace velmora
