// libFuzzer target for the gfx loaders. Each input becomes a data file in a private gfx folder;
// the state is reset, the loader runs, and what it set is checked against the file's layout:
// bytes past the end of a file read as 0 and bytes past the layout never matter. Built three
// times, with VELMORA_FUZZ_LOADER 1 (palette), 2 (title picture) or 3 (paddles and ball).

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/file_system.h"
#include "core/game_state.h"
#include "core/machine.h"
#include "core/platform.h"
#include "core/screen.h"
#include "platform/posix/posix_file_system.h"
#include "resources/loaders.h"

namespace {

enum class Loader { kPalette = 1, kPicture = 2, kSprites = 3 };
constexpr Loader kLoader = static_cast<Loader>(VELMORA_FUZZ_LOADER);

std::filesystem::path scratch;   // the private folder holding gfx/, removed at exit
velmora::PosixFileSystem files;  // the loaders read the scratch files through it

// Stops the run with a finding libFuzzer reports as a crash, keeping the input.
void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "loader fuzz: %s\n", what);
  std::abort();
}

void WriteWholeFile(const char* path, const std::uint8_t* data, std::size_t size) {
  int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  Require(fd >= 0, "cannot write the input file");
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    Require(n > 0, "cannot write the input file");
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  ::close(fd);
}

// A file's contents as the loader must see them: its bytes, then zeros.
struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::uint8_t operator[](std::size_t i) const { return i < size ? data[i] : 0; }
};

void RemoveScratch() {
  std::error_code ignored;
  std::filesystem::current_path("/", ignored);
  std::filesystem::remove_all(scratch, ignored);
}

void FuzzPalette(Bytes file) {
  WriteWholeFile("gfx/fuzz.pal", file.data, file.size);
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
  WriteWholeFile("gfx/fuzz.rec", file.data, file.size);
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
  Bytes files[5];
  std::size_t next = 5;
  for (int k = 0; k < 5; ++k) {
    std::size_t wanted = input[k] * kLayout[k] / 240;
    std::size_t left = input.size > next ? input.size - next : 0;
    std::size_t size = wanted < left ? wanted : left;
    files[k] = Bytes{input.data + (input.size > next ? next : input.size), size};
    next += size;
    WriteWholeFile(kNames[k], files[k].data, files[k].size);
  }
  velmora::LoadSprites();
  using velmora::gs;
  for (int f = 0; f <= 4; ++f) {
    for (int x = 0; x <= 32; ++x) {
      for (int y = 0; y <= 48; ++y) {
        float want = 0;
        if (f > 0 && x > 0 && y > 0)
          want = files[f - 1][static_cast<std::size_t>((y - 1) * 32 + x - 1)];
        Require(gs.paddlePix[f][x][y] == want, "a paddle picture element differs from its file");
      }
    }
  }
  for (int x = 0; x <= 12; ++x) {
    for (int y = 0; y <= 12; ++y) {
      float want = x > 0 && y > 0 ? files[4][static_cast<std::size_t>((y - 1) * 12 + x - 1)] : 0;
      Require(gs.ballPix[x][y] == want, "a ball picture element differs from its file");
    }
  }
}

// The loaders open their files relative to the current folder, so the process moves into its
// scratch folder. libFuzzer reads its arguments after this runs, so the corpus folders and
// file flags given relative to where it was started are made absolute first, and crash files
// go there too rather than into the scratch folder that is removed at exit.
void AnchorArguments(int* argc, char*** argv) {
  static std::vector<std::string> texts;
  static std::vector<char*> pointers;
  const std::string here = std::filesystem::current_path().string() + "/";
  const char* const kPathFlags[] = {
      "-artifact_prefix=", "-exact_artifact_path=", "-dict=", "-features_dir="};
  bool prefixed = false;
  texts.assign(*argv, *argv + *argc);
  for (std::size_t i = 1; i < texts.size(); ++i) {
    std::string& arg = texts[i];
    if (arg.empty()) continue;
    if (arg[0] != '-') {
      if (arg[0] != '/') arg = here + arg;
      continue;
    }
    for (const char* flag : kPathFlags) {
      std::size_t length = std::strlen(flag);
      if (arg.compare(0, length, flag) != 0) continue;
      if (arg.size() > length && arg[length] != '/') arg.insert(length, here);
      prefixed = prefixed || std::strcmp(flag, "-artifact_prefix=") == 0;
    }
  }
  if (!prefixed) texts.push_back("-artifact_prefix=" + here);
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  *argc = static_cast<int>(texts.size());
  *argv = pointers.data();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  AnchorArguments(argc, argv);
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-fuzz-XXXXXX").string();
  Require(::mkdtemp(pattern.data()) != nullptr, "cannot make a scratch folder");
  scratch = pattern;
  std::filesystem::current_path(scratch);
  std::filesystem::create_directory("gfx");
  std::atexit(RemoveScratch);
  velmora::InstallBackend(nullptr);
  velmora::InstallFileSystem(&files);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velmora::ResetMachine();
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
  return 0;
}
