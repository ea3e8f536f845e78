// PNG files for the WebAssembly build of the scripted game, where libpng is not at hand:
// stb's writer makes the same pictures (its bytes differ, its pixels do not).

#include <cerrno>
#include <cstring>

#include "platform/common/png_file.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO_FAILURE_MESSAGES
#include <stb/stb_image_write.h>

namespace velmora {

bool WritePng(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb,
              std::string* error) {
  if (rgb.size() != static_cast<std::size_t>(width) * height * 3) {
    if (error) *error = "picture size does not match its bytes";
    return false;
  }
  errno = 0;
  if (!stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3)) {
    if (error) *error = path + ": " + (errno ? std::strerror(errno) : "could not be written");
    return false;
  }
  return true;
}

}  // namespace velmora
