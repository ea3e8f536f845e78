#pragma once
// The set-up screens before a match: the difficulty of a one-player game and the number of
// rounds. The match reaches the front end only through this header.

namespace velmora {

// The difficulty screen of a one-player game: sets aiLevel on Enter, leaves it on Escape.
// Called by the title menu.
void ChooseDifficulty();

// The rounds screen that opens every match: sets roundLimit, 1 to 9. Called by PlayMatch.
void ChooseRounds();

}  // namespace velmora
