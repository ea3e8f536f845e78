// libFuzzer target for the gfx loaders. Each input becomes one or more data files, held in
// memory and served to the loaders through the game's file system; the state is reset, the
// loader runs, and what it set is checked against the file's layout: bytes past the end of a
// file read as 0 and bytes past the layout never matter. The loaders must close every file
// they open. Nothing is written to the disk, so a fuzzing run (with -jobs too, whose job logs
// stay in the folder it was started from) leaves no scratch folders behind. Built three times,
// with VELMORA_FUZZ_LOADER 1 (palette), 2 (title picture) or 3 (paddles and ball).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/file_system.h"
#include "core/game_state.h"
#include "core/machine.h"
#include "core/platform.h"
#include "core/screen.h"
#include "resources/loaders.h"

namespace {

enum class Loader { kPalette = 1, kPicture = 2, kSprites = 3 };
constexpr Loader kLoader = static_cast<Loader>(VELMORA_FUZZ_LOADER);

// Stops the run with a finding libFuzzer reports as a crash, keeping the input.
void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "loader fuzz: %s\n", what);
  std::abort();
}

// A file's contents as the loader must see them: its bytes, then zeros.
struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::uint8_t operator[](std::size_t i) const { return i < size ? data[i] : 0; }
};

// The files of one input in a gfx folder that exists only in memory. Reads come back in
// pieces of varying size, as from a slow device, so the game's reading loop is fuzzed too.
class InputFiles : public velmora::FileSystem {
 public:
  void Clear() {
    files_.clear();
    open_.clear();
  }
  void Put(const std::string& path, Bytes bytes) { files_[path] = bytes; }
  // Files opened and not yet closed.
  std::size_t OpenCount() const {
    std::size_t count = 0;
    for (const auto& [handle, path] : open_) count += !path.empty();
    return count;
  }

  bool IsFolder(const std::string& path) override { return path == "gfx"; }
  velmora::OpenedFile OpenForReading(const std::string& path) override {
    velmora::OpenedFile opened;
    if (files_.count(path) == 0) return opened;
    opened.outcome = velmora::OpenedFile::Outcome::kOpened;
    opened.handle = static_cast<int>(open_.size()) + 3;
    open_[opened.handle] = path;
    return opened;
  }
  std::size_t ReadAt(int handle, std::uint8_t* into, std::size_t count,
                     std::uint64_t offset) override {
    auto file = open_.find(handle);
    Require(file != open_.end() && !file->second.empty(), "a read from a file not open");
    const Bytes& bytes = files_[file->second];
    if (offset >= bytes.size) return 0;
    std::size_t piece = 1 + static_cast<std::size_t>(offset * 7919 % 509);
    std::size_t n = std::min({count, bytes.size - static_cast<std::size_t>(offset), piece});
    std::memcpy(into, bytes.data + offset, n);
    return n;
  }
  void Close(int handle) override {
    auto file = open_.find(handle);
    Require(file != open_.end() && !file->second.empty(), "a file closed twice");
    file->second.clear();
  }
  std::string ProgramPath() override { return ""; }

 private:
  std::map<std::string, Bytes> files_;
  std::map<int, std::string> open_;  // "" once closed
};

InputFiles files;

void FuzzPalette(Bytes file) {
  files.Put("gfx/fuzz.pal", file);
  const velmora::Rgb6 before{5, 6, 7};
  velmora::display.palette[0] = before;
  velmora::LoadPalette("gfx\\fuzz.pal");
  Require(velmora::display.palette[0] == before, "entry 0 changed");
  for (std::size_t i = 1; i <= 255; ++i) {
    std::size_t at = 28 + 4 * (i - 1);
    velmora::Rgb6 want{static_cast<std::uint8_t>(velmora::PaletteComponent(file[at])),
                       static_cast<std::uint8_t>(velmora::PaletteComponent(file[at + 1])),
                       static_cast<std::uint8_t>(velmora::PaletteComponent(file[at + 2]))};
    Require(want.r <= 63 && want.g <= 63 && want.b <= 63, "a component above 63");
    Require(velmora::display.palette[i] == want, "a palette entry differs from its record");
  }
}

void FuzzPicture(Bytes file) {
  files.Put("gfx/fuzz.rec", file);
  constexpr std::uint8_t kOld = 0xEE;  // what the previous screen left
  velmora::display.pixels.fill(kOld);
  velmora::LoadPicture("gfx\\fuzz.rec");
  for (int y = 0; y < velmora::kScreenHeight; ++y) {
    for (int x = 0; x < velmora::kScreenWidth; ++x) {
      std::uint8_t want = kOld;
      if (x > 0 && y > 0) want = file[static_cast<std::size_t>(y - 1) * 320 + (x - 1)];
      Require(velmora::PixelAt(x, y) == want, "a screen pixel differs from the picture");
    }
  }
}

// The input is five length bytes, then the files' contents one after the other. Length byte k
// makes file k that many 240ths of its layout's size: 240 is the exact size, less is short,
// more runs past it. A file takes what is left when the input runs out.
void FuzzSprites(Bytes input) {
  constexpr std::size_t kLayout[5] = {1536, 1536, 1536, 1536, 144};
  const char* const kNames[5] = {"gfx/butt01.rec", "gfx/butt02.rec", "gfx/butt03.rec",
                                 "gfx/butt04.rec", "gfx/ball00.rec"};
  Bytes contents[5];
  std::size_t next = 5;
  for (int k = 0; k < 5; ++k) {
    std::size_t wanted = input[k] * kLayout[k] / 240;
    std::size_t left = input.size > next ? input.size - next : 0;
    std::size_t size = wanted < left ? wanted : left;
    contents[k] = Bytes{input.data + (input.size > next ? next : input.size), size};
    next += size;
    files.Put(kNames[k], contents[k]);
  }
  velmora::LoadSprites();
  using velmora::gs;
  for (int f = 0; f <= 4; ++f) {
    for (int x = 0; x <= 32; ++x) {
      for (int y = 0; y <= 48; ++y) {
        float want = 0;
        if (f > 0 && x > 0 && y > 0)
          want = contents[f - 1][static_cast<std::size_t>((y - 1) * 32 + x - 1)];
        Require(gs.paddlePix[f][x][y] == want, "a paddle picture element differs from its file");
      }
    }
  }
  for (int x = 0; x <= 12; ++x) {
    for (int y = 0; y <= 12; ++y) {
      float want = x > 0 && y > 0 ? contents[4][static_cast<std::size_t>((y - 1) * 12 + x - 1)] : 0;
      Require(gs.ballPix[x][y] == want, "a ball picture element differs from its file");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  velmora::InstallBackend(nullptr);
  velmora::InstallFileSystem(&files);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmora::ResetMachine();
  files.Clear();
  velmora::display.mode = velmora::ScreenMode::kGraphics;
  Bytes input{data, size};
  switch (kLoader) {
    case Loader::kPalette:
      FuzzPalette(input);
      break;
    case Loader::kPicture:
      FuzzPicture(input);
      break;
    case Loader::kSprites:
      FuzzSprites(input);
      break;
  }
  Require(files.OpenCount() == 0, "a loader left a file open");
  return 0;
}
