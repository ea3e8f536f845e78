#pragma once
// The window's icon, read from the PNG that gfxgen makes for it.

#include <SDL.h>

#include <string>

namespace velmora {

// The picture of the PNG file at `path` as a 32-bit RGBA surface the caller frees; null with a
// one-line reason in `error` when the file cannot be read. Called when the window opens.
SDL_Surface* LoadIcon(const std::string& path, std::string* error);

}  // namespace velmora
