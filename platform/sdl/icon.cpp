#include "platform/sdl/icon.h"

#include <png.h>

#include <cstring>
#include <vector>

namespace velmora {

SDL_Surface* LoadIcon(const std::string& path, std::string* error) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    *error = path + ": " + image.message;
    return nullptr;
  }
  image.format = PNG_FORMAT_RGBA;
  // An icon is small; anything larger than a desktop's largest icon is not one of ours.
  if (image.width == 0 || image.height == 0 || image.width > 1024 || image.height > 1024) {
    png_image_free(&image);
    *error = path + ": not an icon's size";
    return nullptr;
  }
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    *error = path + ": " + image.message;
    png_image_free(&image);
    return nullptr;
  }
  const int width = static_cast<int>(image.width), height = static_cast<int>(image.height);
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (!surface) {
    *error = SDL_GetError();
    return nullptr;
  }
  for (int y = 0; y < height; ++y) {
    std::memcpy(
        static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(y) * surface->pitch,
        pixels.data() + static_cast<std::size_t>(y) * width * 4,
        static_cast<std::size_t>(width) * 4);
  }
  return surface;
}

}  // namespace velmora
