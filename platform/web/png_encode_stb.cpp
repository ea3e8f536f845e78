// PNG encoding for the WebAssembly build of the command line, where libpng is not at hand:
// stb's writer makes the same pictures (its bytes differ, its pixels do not). The files are
// written by the same WritePng as the native ones.

#include <string>

#include "platform/common/png_file.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace velmora {

bool EncodePng(int width, int height, const std::vector<std::uint8_t>& rgb, std::string* png,
               std::string* error) {
  if (rgb.size() != static_cast<std::size_t>(width) * height * 3) {
    if (error) *error = "picture size does not match its bytes";
    return false;
  }
  png->clear();
  auto append = [](void* into, void* data, int size) {
    static_cast<std::string*>(into)->append(static_cast<const char*>(data),
                                            static_cast<std::size_t>(size));
  };
  if (!stbi_write_png_to_func(append, png, width, height, 3, rgb.data(), width * 3)) {
    if (error) *error = "the picture could not be encoded";
    return false;
  }
  return true;
}

}  // namespace velmora
