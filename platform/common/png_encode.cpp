// PNG encoding through libpng, for the native builds; the WebAssembly build puts stb's writer
// in its place (platform/web/png_encode_stb.cpp).

#include <png.h>

#include <string>
#include <vector>

#include "platform/common/png_file.h"

namespace velmora {

bool EncodePng(int width, int height, const std::vector<std::uint8_t>& rgb, std::string* png,
               std::string* error) {
  if (rgb.size() != static_cast<std::size_t>(width) * height * 3) {
    if (error) *error = "picture size does not match its bytes";
    return false;
  }
  png->clear();
  // libpng's own handlers print to stderr; the caller reports the failure in one line instead.
  auto onError = [](png_structp failed, png_const_charp) { png_longjmp(failed, 1); };
  auto onWarning = [](png_structp, png_const_charp) {};
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
  png_infop info = writer ? png_create_info_struct(writer) : nullptr;
  if (!writer || !info) {
    png_destroy_write_struct(&writer, &info);
    if (error) *error = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(writer))) {
    png_destroy_write_struct(&writer, &info);
    if (error) *error = "the picture could not be encoded";
    return false;
  }
  auto append = [](png_structp from, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(from))->append(reinterpret_cast<char*>(data), length);
  };
  png_set_write_fn(writer, png, append, nullptr);
  png_set_IHDR(writer, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(writer, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(writer,
                  const_cast<png_bytep>(rgb.data() + static_cast<std::size_t>(y) * width * 3));
  }
  png_write_end(writer, nullptr);
  png_destroy_write_struct(&writer, &info);
  return true;
}

}  // namespace velmora
