// The picture of one of the game's windows read back from the X server, as a player sees it,
// for the tests that play in real windows. The window must show the game's 320 x 200 pixels
// one to one (--scale 1 --aspect off --filter nearest).
//   window_picture WINDOW_ID OUT.ppm    writes the window's picture as a binary PPM
//   window_picture WINDOW_ID LINE...    checks that the window shows the notice with LINEs
// Exit status 0 when written or shown, 1 when not (with what was seen on stderr), 2 when the
// window cannot be read.

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/interactive/notice.h"

namespace {

using Pixel = unsigned long;  // 0xRRGGBB

// One colour channel of the X server's pixel `p`, from its mask.
Pixel Channel(Pixel p, unsigned long mask) {
  return mask ? (p & mask) >> __builtin_ctzl(mask) : 0;
}

// Where the notice with `lines` puts its ink (its frame and text): the pixels NoticeFrame
// changes on a black picture.
std::vector<bool> NoticeInk(const std::vector<std::string>& lines) {
  const velmora::Frame blank{};
  const velmora::Frame notice = velmora::NoticeFrame(blank, lines);
  std::vector<bool> ink(notice.pixels.size());
  for (std::size_t i = 0; i < ink.size(); ++i) ink[i] = notice.pixels[i] != 0;
  return ink;
}

// Whether `picture` shows the notice: inside the notice's frame every pixel of its ink has one
// colour and every other pixel another.
bool ShowsNotice(const std::vector<Pixel>& picture, const std::vector<std::string>& lines) {
  const std::vector<bool> ink = NoticeInk(lines);
  int left = velmora::kScreenWidth, right = -1, top = velmora::kScreenHeight, bottom = -1;
  for (int y = 0; y < velmora::kScreenHeight; ++y) {
    for (int x = 0; x < velmora::kScreenWidth; ++x) {
      if (!ink[y * velmora::kScreenWidth + x]) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  std::map<Pixel, int> inkColours, boxColours;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      const int i = y * velmora::kScreenWidth + x;
      ++(ink[i] ? inkColours : boxColours)[picture[i]];
    }
  }
  const bool shown = inkColours.size() == 1 && boxColours.size() == 1 &&
                     inkColours.begin()->first != boxColours.begin()->first;
  if (!shown) {
    std::fprintf(stderr, "window_picture: no such notice: the box from (%d, %d) to (%d, %d) has",
                 left, top, right, bottom);
    for (auto* colours : {&inkColours, &boxColours}) {
      std::fprintf(stderr, colours == &inkColours ? " ink colours" : "; box colours");
      for (const auto& [colour, count] : *colours) {
        std::fprintf(stderr, " %06lx x %d", colour, count);
      }
    }
    std::fprintf(stderr, "\n");
  }
  return shown;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: window_picture WINDOW_ID OUT.ppm | LINE...\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "window_picture: cannot open the display\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes)) return 2;
  if (attributes.width != velmora::kScreenWidth || attributes.height != velmora::kScreenHeight) {
    std::fprintf(stderr, "window_picture: the window is %d x %d, not the game's 320 x 200\n",
                 attributes.width, attributes.height);
    return 2;
  }
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                            static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  if (!image) return 2;
  std::vector<Pixel> picture;
  for (int y = 0; y < attributes.height; ++y) {
    for (int x = 0; x < attributes.width; ++x) {
      const Pixel p = XGetPixel(image, x, y);
      picture.push_back(Channel(p, image->red_mask) << 16 | Channel(p, image->green_mask) << 8 |
                        Channel(p, image->blue_mask));
    }
  }
  XDestroyImage(image);
  XCloseDisplay(display);

  const std::string out = argv[2];
  if (argc == 3 && out.size() > 4 && out.substr(out.size() - 4) == ".ppm") {
    std::ofstream file(out, std::ios::binary);
    file << "P6\n" << velmora::kScreenWidth << " " << velmora::kScreenHeight << "\n255\n";
    for (Pixel p : picture) {
      const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8),
                           static_cast<char>(p)};
      file.write(rgb, 3);
    }
    return file ? 0 : 2;
  }
  return ShowsNotice(picture, std::vector<std::string>(argv + 2, argv + argc)) ? 0 : 1;
}
