#pragma once
// Finding out, before the window opens, whether SDL's accelerated renderer has a GPU behind
// it. The question is asked in a short-lived child process: a GL that turns out to rasterise
// on the CPU then leaves nothing behind in the game (Mesa's llvmpipe alone keeps some thirty
// threads and 80 MB).

#include <string>
#include <string_view>

namespace velmora {

// What the child found.
struct GpuProbe {
  bool ran = false;          // false: there was nothing to ask, or the child gave no answer
  bool accelerated = false;  // an accelerated renderer opened, and not on a CPU rasteriser
  std::string renderer;      // SDL's name for it, e.g. "opengl"
  std::string gl;            // what its GL says draws it, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)"
};

// Runs the probe. Must be called while SDL's video is not running in this process, since the
// child starts its own. Called by the window backend's Open when no renderer was asked for.
GpuProbe ProbeGpu();

// Whether a GL renderer string names a CPU rasteriser (llvmpipe, softpipe, ...). Called by
// the probe and tests.
bool IsSoftwareGl(std::string_view glRenderer);

}  // namespace velmora
