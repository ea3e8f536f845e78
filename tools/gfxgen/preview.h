// PNG previews for judging the art: the title screen with its menu, and the match
// pictures on a black court.
#pragma once

#include <string>

#include "gfxgen/sprites.h"
#include "gfxgen/title.h"

namespace gfxgen {

// Called by main for --preview: writes title.png and sprites.png into dir; returns false if
// a file cannot be written.
bool WritePreviews(const std::string& dir, const TitleArt& title, const SpriteArt& sprites);

}  // namespace gfxgen
