/*
 * Writes pictures through libpng, one row at a time, as 8-bit RGB or RGBA. Both writers keep the
 * same order: open the file, create the two libpng structs, arm the error jump, then send header,
 * rows and end before freeing the structs and closing the file.
 */
#include "gfxgen/png_writer.h"

#include <png.h>

#include <cstdio>

namespace gfxgen {

bool WritePng(const std::string& path, const RgbImage& img) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "gfxgen: cannot write %s\n", path.c_str());
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // setjmp returns 0 when first called; a libpng error in a later call jumps back here with a
  // nonzero value, so this branch cleans up for the whole function. The null tests come first
  // because png_jmpbuf needs a valid png.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    std::fprintf(stderr, "gfxgen: PNG error writing %s\n", path.c_str());
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, png_uint_32(img.w), png_uint_32(img.h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // One buffer serves each row in turn, since Rgb channels must be packed into 3 bytes a pixel.
  // The casts don't clamp, so channels must already lie in 0..255.
  std::vector<png_byte> row(size_t(img.w) * 3);
  for (int y = 0; y < img.h; ++y) {
    for (int x = 0; x < img.w; ++x) {
      const Rgb& c = img.px[size_t(y) * img.w + x];
      row[size_t(x) * 3] = png_byte(c.r);
      row[size_t(x) * 3 + 1] = png_byte(c.g);
      row[size_t(x) * 3 + 2] = png_byte(c.b);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes what stdio still holds, so success is known only here.
  return std::fclose(f) == 0;
}

bool WritePngRgba(const std::string& path, int w, int h, const std::vector<uint8_t>& rgba) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "gfxgen: cannot write %s\n", path.c_str());
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    std::fprintf(stderr, "gfxgen: PNG error writing %s\n", path.c_str());
    return false;
  }
  png_init_io(png, f);
  // Fixed compression and filter, and no time stamp: the same picture makes the same bytes.
  png_set_compression_level(png, 9);
  // Allowing all five filter types lets libpng choose one for each row.
  png_set_filter(
      png, 0, PNG_FILTER_NONE | PNG_FILTER_SUB | PNG_FILTER_UP | PNG_FILTER_AVG | PNG_FILTER_PAETH);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) {
    // Rows are passed straight from rgba, which must hold w * h * 4 bytes: at w = 16, row 2 starts
    // at byte 128.
    png_write_row(png, rgba.data() + size_t(y) * w * 4);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

}  // namespace gfxgen
