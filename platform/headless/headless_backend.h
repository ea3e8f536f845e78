#pragma once
// The scripted backend: no window, no waiting, a clock that reads what the script says. The
// script runs at the game's keyboard polls, so a run is exact and repeatable.

#include <cstdint>
#include <string>

#include "core/platform.h"
#include "platform/headless/script.h"

namespace velmora {

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(Script script);

  // Runs the script up to its next wait, or counts down the current wait; ends the program
  // with status 0 at the poll after the script is used up.
  void BeforePoll() override;
  void PacePass() override { ++passes_; }
  void PaceWipe() override {}
  double ClockSeconds() override { return clock_; }
  void ModeChanged() override {}
  void TextScreenCleared() override {}
  // Text screen output goes to stdout, or into `capture` when one is set (tests).
  void WriteText(std::string_view text) override;
  void Shutdown() override {}

  // Polls answered so far and match passes run; for reports and tests.
  std::uint64_t Polls() const { return polls_; }
  std::uint64_t Passes() const { return passes_; }

  std::string* capture = nullptr;

 private:
  void Run(const ScriptCommand& command);

  Script script_;
  std::size_t next_ = 0;    // the next command to run
  long long waitLeft_ = 0;  // polls still to let through before the script resumes
  bool finished_ = false;   // the script is used up
  double clock_ = 0;
  std::uint64_t polls_ = 0, passes_ = 0;
};

// Writes the dump of the current state as JSON to `path`: every GameState member by name, the
// palette as 256 [r, g, b] of 6-bit components, the mode and the text grid. Returns false and
// sets `error` when the file cannot be written.
bool WriteDump(const std::string& path, std::string* error);

// The same dump as a JSON text; for tests and demos.
std::string DumpText();

}  // namespace velmora
