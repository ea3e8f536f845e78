#pragma once
// What the window draws over the game's picture on its own: the "Paused" notice. It goes into
// the window's copy of the frame, never into the game's display.

#include "platform/sdl/picture.h"

namespace velmora {

// Where the notice sits on the 320 x 200 picture: a framed box in the middle of the court.
inline constexpr PictureRect kPausedBox{124, 90, 72, 20};

// Draws the "Paused" notice into `frame`: the box filled with the frame's darkest colour,
// framed and lettered in its brightest, so it reads on any palette. Called by the backend
// while a match is paused.
void DrawPausedNotice(Frame* frame);

}  // namespace velmora
