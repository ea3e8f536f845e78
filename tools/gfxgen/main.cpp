// gfxgen OUTDIR: writes the game's palettes and pictures into OUTDIR, and its icons into
// OUTDIR/icons (velmora-16.png to velmora-256.png).
// gfxgen --preview OUTDIR: also writes title.png and sprites.png to look at.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "gfxgen/icon.h"
#include "gfxgen/palette.h"
#include "gfxgen/png_writer.h"
#include "gfxgen/preview.h"
#include "gfxgen/sprites.h"
#include "gfxgen/title.h"

namespace {

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "gfxgen: cannot write %s\n", path.c_str());
    return false;
  }
  // fwrite can write less than asked, for instance on a full disk, so its count is compared with
  // the whole size.
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so the file is closed even after a short write. It also flushes buffered
  // bytes, so its failure counts as a failed write.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  bool preview = false;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--preview") == 0) {
      preview = true;
    } else if (dir.empty()) {
      dir = argv[i];
    } else {
      // A second directory name empties dir, which leads to the usage message and exit code 2.
      dir.clear();
      break;
    }
  }
  if (dir.empty()) {
    std::fprintf(stderr, "usage: gfxgen [--preview] OUTDIR\n");
    return 2;
  }

  const gfxgen::TitleArt title = gfxgen::BuildTitle();
  const gfxgen::SpriteArt sprites = gfxgen::BuildSprites();
  bool ok = WriteFile(dir + "/title01.pal", gfxgen::EncodePalette(title.pal));
  // The write stands left of && so that it still runs after an earlier failure, while ok stays
  // false and the exit code becomes 1.
  ok = WriteFile(dir + "/palette.pal", gfxgen::EncodePalette(sprites.pal)) && ok;
  ok = WriteFile(dir + "/title01.rec", gfxgen::EncodeTitlePicture(title)) && ok;
  for (int f = 0; f < 4; ++f) {
    // Frames count from 0 but file names from 1: paddles[0] goes to butt01.rec, paddles[3] to
    // butt04.rec.
    const std::string name = dir + "/butt0" + std::to_string(f + 1) + ".rec";
    ok = WriteFile(name, sprites.paddles[f]) && ok;
  }
  ok = WriteFile(dir + "/ball00.rec", sprites.ball) && ok;
  std::error_code error;
  // The error_code overload reports a filesystem failure without throwing. The code isn't checked
  // here; if the directory is missing, the PNG writes below fail and clear ok.
  std::filesystem::create_directories(dir + "/icons", error);
  for (int size : gfxgen::kIconSizes) {
    const gfxgen::RgbaImage icon = gfxgen::BuildIcon(size);
    const std::string name = dir + "/icons/velmora-" + std::to_string(size) + ".png";
    ok = gfxgen::WritePngRgba(name, icon.w, icon.h, icon.px) && ok;
  }
  if (preview) ok = gfxgen::WritePreviews(dir, title, sprites) && ok;
  return ok ? 0 : 1;
}
