// The demo scripts in demos/ play to the same dumps (each ends with `dump final.json`), shots
// and text screen in the WebAssembly build of the command line, under node, as in the native
// game; the Demo.* tests hold the native game to the committed dumps.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "same_in_wasm.h"
#include "test_support.h"

namespace velmora::testing {
namespace {

class WasmDemoTest : public GameInFolderTest {};

// Only a build given the web build (VELMORA_WEB_BUILD) has a WebAssembly game to compare with;
// the others leave the comparison out rather than skip it.
#ifdef VELMORA_WASM_GAME
TEST_F(WasmDemoTest, EveryDemoPlaysToTheSameFilesAsNative) {
  const std::filesystem::path demos = SourceDir() / "demos";
  ASSERT_TRUE(std::filesystem::is_directory(demos));
  ASSERT_TRUE(HaveWasmGame());
  std::vector<std::filesystem::path> scripts;
  for (const auto& entry : std::filesystem::directory_iterator(demos)) {
    if (entry.path().extension() == ".txt") scripts.push_back(entry.path());
  }
  std::sort(scripts.begin(), scripts.end());
  ASSERT_FALSE(scripts.empty()) << "demos/ holds no .txt scripts";
  for (const auto& path : scripts) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    ExpectSameInWasm(text.str(), path.filename().string());
  }
}
#endif

}  // namespace
}  // namespace velmora::testing
