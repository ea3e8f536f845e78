#pragma once
// A plain notice over the game's picture, drawn by the backend and not by the game: a dark
// box with a light frame and lines of text in the game's font. A paused match shows "Paused",
// network play "Waiting for player 2..." while it waits for the other machine.

#include <string>
#include <vector>

#include "platform/interactive/changed_rects.h"

namespace velmora {

// `under` with `lines` in a box in its middle. Lines longer than the screen's 40 columns are
// cut. The text takes the frame's brightest colour, or white when the palette has none
// bright enough to read. Called by the live backends; pure, so tests call it directly.
Frame NoticeFrame(const Frame& under, const std::vector<std::string>& lines);

}  // namespace velmora
