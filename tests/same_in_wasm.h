#pragma once
// Playing a script in the WebAssembly build of the scripted game, under node, and comparing
// everything it leaves with what the native game leaves for the same script.

#include <string>

namespace velmora::testing {

// Whether the tests were built with the WebAssembly game to compare against (the web build
// is part of ./run-tests; a build without it, such as the sanitizer build, leaves it out).
bool HaveWasmGame();

// Plays `scriptText` natively, in-process, in a fresh folder with the game's data, and with
// the WebAssembly game under node in another, and expects the same exit status, the same text
// screen, the same files written, every dump byte for byte and every shot pixel for pixel.
// `what` names the script in failure messages. Returns the native run.
struct Run;
Run ExpectSameInWasm(const std::string& scriptText, const std::string& what);

}  // namespace velmora::testing
