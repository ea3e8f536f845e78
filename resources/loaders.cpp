/*
 * Reads palettes, pictures and sprites from the data files into the screen's palette, its pixels
 * and gs. Files are read front to back in fixed-size pieces, so a wrong size in one read shifts
 * everything after it. Pixels are stored row by row and plotted or kept with coordinates that
 * start at 1.
 */
#include "resources/loaders.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/game_state.h"
#include "core/screen.h"

namespace velmora {

namespace {
// The single-precision number nearest to 255 / 63.
constexpr float kComponentDivisor = 4.047619f;
// 24 bytes of header plus one 4-byte entry.
constexpr int kPaletteHeaderBytes = 28;  // the RIFF header and the unused entry 0
}  // namespace

int PaletteComponent(std::uint8_t byte) {
  // For example, 128 gives 31.62 and so 32, and 255 gives 63.
  return Whole(static_cast<float>(byte) / kComponentDivisor);
}

void LoadPalette(std::string_view name) {
  // Holds full white only until the loop's last pass sets entry 255 from the file.
  SetPaletteEntry(255, 63, 63, 63);
  DataFile file = OpenFile(name);
  ReadBytes(file, kPaletteHeaderBytes);
  for (int i = 1; i <= 255; ++i) {
    // The fourth byte is read only to reach the next record.
    std::vector<std::uint8_t> record = ReadBytes(file, 4);
    SetPaletteEntry(static_cast<float>(i), static_cast<float>(PaletteComponent(record[0])),
                    static_cast<float>(PaletteComponent(record[1])),
                    static_cast<float>(PaletteComponent(record[2])));
  }
  Close(file);
}

void LoadPicture(std::string_view name) {
  DataFile file = OpenFile(name);
  for (int r = 1; r <= 200; ++r) {
    std::vector<std::uint8_t> row = ReadBytes(file, 320);
    for (int c = 1; c <= 320; ++c) {
      PlotPixel(static_cast<float>(c), static_cast<float>(r), static_cast<float>(row[c - 1]));
    }
  }
  Close(file);
}

void LoadSprites() {
  for (int f = 1; f <= 4; ++f) {
    char name[16];
    std::snprintf(name, sizeof name, "gfx\\butt%02d.rec", f);
    DataFile file = OpenFile(name);
    for (int y = 1; y <= 48; ++y) {
      std::vector<std::uint8_t> row = ReadBytes(file, 32);
      // The file runs along rows, but the array takes x before y.
      for (int x = 1; x <= 32; ++x) gs.paddlePix[f][x][y] = row[x - 1];
    }
    Close(file);
  }
  DataFile file = OpenFile("gfx\\ball00.rec");
  for (int y = 1; y <= 12; ++y) {
    std::vector<std::uint8_t> row = ReadBytes(file, 12);
    for (int x = 1; x <= 12; ++x) gs.ballPix[x][y] = row[x - 1];
  }
  Close(file);
}

// These names repeat those in LoadSprites, so a change there is needed here too.
std::vector<std::string> DataFileNames() {
  return {"gfx\\title01.pal", "gfx\\palette.pal", "gfx\\title01.rec", "gfx\\butt01.rec",
          "gfx\\butt02.rec",  "gfx\\butt03.rec",  "gfx\\butt04.rec",  "gfx\\ball00.rec"};
}

}  // namespace velmora
