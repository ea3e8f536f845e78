/*
 * Runs one script through two builds of the game and turns each difference into a test failure.
 * The native side runs inside the test process, while the WebAssembly side is a node child process
 * started through the shell, its output redirected to a file. Each leaves its files in its own
 * folder under the current directory; these are then listed by relative name and compared, PNGs by
 * decoded pixels and the rest by bytes.
 */
#include "same_in_wasm.h"

#include <png.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "test_support.h"

namespace velmora::testing {

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The PNG's pixels as 8-bit RGB, with its size in front; empty when it cannot be read.
std::vector<std::uint8_t> PngPixels(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  // The eight extra bytes hold the size, so pictures with equal pixel bytes but different shapes,
  // such as 2 x 8 and 4 x 4, still compare unequal.
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image) + 8);
  for (int i = 0; i < 4; ++i) {
    // Low byte first: a width of 320 is stored as 64, 1, 0, 0.
    pixels[i] = static_cast<std::uint8_t>(image.width >> (8 * i));
    pixels[4 + i] = static_cast<std::uint8_t>(image.height >> (8 * i));
  }
  if (!png_image_finish_read(&image, nullptr, pixels.data() + 8, 0, nullptr)) return {};
  return pixels;
}

// The files a run wrote into `folder` (all but the game's data and the script), by name.
std::map<std::string, fs::path> Written(const fs::path& folder) {
  std::map<std::string, fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const fs::path relative = fs::relative(entry.path(), folder);
    // The script and the redirected output exist only on the WebAssembly side, so listing them
    // would make the two sets of names differ.
    if (!entry.is_regular_file() || *relative.begin() == "gfx" || relative == "script.txt" ||
        relative == "stdout.txt") {
      continue;
    }
    files[relative.string()] = entry.path();
  }
  return files;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so the quoting is closed, an escaped
  // quote added and the quoting reopened: it's becomes 'it'\''s'.
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

// The WebAssembly command line to compare with, "" when the tests were built without it.
std::string WasmGame() {
#ifdef VELMORA_WASM_GAME
  return VELMORA_WASM_GAME;
#else
  return "";
#endif
}

bool HaveWasmGame() {
  return !WasmGame().empty();
}

Run ExpectSameInWasm(const std::string& scriptText, const std::string& what) {
  if (!HaveWasmGame()) {
    ADD_FAILURE() << "built without the WebAssembly game: " << what;
    return {};
  }
  SCOPED_TRACE(what);
  // Each side in a fresh folder of its own with a copy of the game's data.
  const fs::path base = fs::current_path();
  const fs::path native = base / "same-native", wasm = base / "same-wasm";
  for (const fs::path& folder : {native, wasm}) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy(SourceDir() / "gfx", folder / "gfx", fs::copy_options::recursive);
  }
  // The native run shares this process with earlier tests, so their leftover state is cleared
  // first; the node process starts fresh.
  ResetGameState();
  ResetDisplay();
  ResetRandom();
  keyQueue.Clear();
  fs::current_path(native);
  Run run = RunScript(scriptText);
  fs::current_path(base);

  std::ofstream(wasm / "script.txt", std::ios::binary) << scriptText;
  const std::string command = "cd " + Quoted(wasm.string()) + " && node --no-experimental-fetch " +
                              Quoted(WasmGame()) + " --headless --script script.txt >stdout.txt";
  const int raw = std::system(command.c_str());
  EXPECT_TRUE(raw != -1 && WIFEXITED(raw)) << command;
  // WEXITSTATUS means something only after a normal exit, and EXPECT_TRUE does not stop the
  // function, hence the explicit return.
  if (raw == -1 || !WIFEXITED(raw)) return run;
  EXPECT_EQ(WEXITSTATUS(raw), run.status) << command;
  EXPECT_EQ(ReadAll(wasm / "stdout.txt"), run.textScreen) << "the text screen";

  const auto nativeFiles = Written(native), wasmFiles = Written(wasm);
  std::vector<std::string> nativeNames, wasmNames;
  for (const auto& [name, path] : nativeFiles) nativeNames.push_back(name);
  for (const auto& [name, path] : wasmFiles) wasmNames.push_back(name);
  // Both lists come from sorted maps, so they compare without regard to the order the folders were
  // walked in.
  EXPECT_EQ(wasmNames, nativeNames) << "the files written";
  // Two empty folders would match, so a script that asks for output must have produced some.
  if (scriptText.find("dump ") != std::string::npos ||
      scriptText.find("shot ") != std::string::npos) {
    EXPECT_FALSE(nativeNames.empty()) << "the script's dumps and shots were not written";
  }
  for (const auto& [name, path] : nativeFiles) {
    auto other = wasmFiles.find(name);
    // A name missing here has already failed the comparison of names.
    if (other == wasmFiles.end()) continue;
    if (path.extension() == ".png") {
      const std::vector<std::uint8_t> pixels = PngPixels(path);
      // Two unreadable PNGs would both give empty vectors and compare equal.
      EXPECT_FALSE(pixels.empty()) << name;
      EXPECT_TRUE(pixels == PngPixels(other->second)) << name << ": the pixels differ";
    } else {
      EXPECT_TRUE(ReadAll(path) == ReadAll(other->second)) << name << ": the bytes differ";
    }
  }
  fs::remove_all(native);
  fs::remove_all(wasm);
  return run;
}

}  // namespace velmora::testing
