#pragma once
// The scripted backends. A ScriptRunner plays a script at the game's keyboard polls; the
// headless backend is a runner with no window, no waiting and a clock that reads what the
// script says, so a run is exact and repeatable; ScriptedBackend plays a script over another
// backend, for replaying a demo in the window.

#include <cstdint>
#include <string>

#include "core/platform.h"
#include "platform/headless/script.h"

namespace velmora {

// What a script's shot and dump commands write with. A runner given none passes over those
// commands: the web page has no files to write them to, and its build leaves out the code.
struct ScriptFiles {
  bool (*shot)(const std::string& path, std::string* error) = nullptr;
  bool (*dump)(const std::string& path, std::string* error) = nullptr;
};

// Shots as PNGs and dumps as JSON, in the machine's files.
ScriptFiles MachineFiles();

class ScriptRunner {
 public:
  explicit ScriptRunner(Script script, ScriptFiles files = MachineFiles());
  // Runs the script up to its next wait, or counts down the current wait; ends the program
  // with status 0 at the poll after the script is used up. Called at every poll, after the
  // backend has looked for an end signal (see EndSignals).
  void Step();
  // What the clock reads: 0 until the script sets it.
  double Clock() const { return clock_; }
  // Polls answered so far.
  std::uint64_t Polls() const { return polls_; }
  // Whether every command has run and every wait is over: the next Step ends the program.
  bool UsedUp() const { return waitLeft_ == 0 && (finished_ || next_ >= script_.commands.size()); }

 private:
  void Run(const ScriptCommand& command);
  // "FILE:LINE" of a command, for messages.
  std::string Where(const ScriptCommand& command) const;

  Script script_;
  ScriptFiles files_;
  std::size_t next_ = 0;    // the next command to run
  long long waitLeft_ = 0;  // polls still to let through before the script resumes
  bool finished_ = false;   // the script is used up
  double clock_ = 0;
  std::uint64_t polls_ = 0;
};

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(Script script) : runner_(std::move(script)) {}

  // Ends the program with 128 + the signal's number at the first poll after an end signal
  // came, then runs the script's step.
  void BeforePoll(const PollInfo&) override;
  void PacePass() override { ++passes_; }
  void PaceWipe() override {}
  double ClockSeconds() override { return runner_.Clock(); }
  void ModeChanged() override {}
  void TextScreenCleared() override {}
  // Text screen output goes to stdout, or into `capture` when one is set (tests).
  void WriteText(std::string_view text) override;
  void Shutdown() override {}

  // Polls answered so far and match passes run; for reports and tests.
  std::uint64_t Polls() const { return runner_.Polls(); }
  std::uint64_t Passes() const { return passes_; }

  std::string* capture = nullptr;

 private:
  ScriptRunner runner_;
  std::uint64_t passes_ = 0;
};

// Plays a script over another backend: the inner one shows the game and keeps its pace, the
// script supplies the keys and the clock.
class ScriptedBackend : public Backend {
 public:
  ScriptedBackend(Backend& inner, Script script) : inner_(inner), runner_(std::move(script)) {}

  // The inner backend alone decides how an end signal ends the game (the window: status 0).
  void BeforePoll(const PollInfo& poll) override {
    inner_.BeforePoll(poll);
    runner_.Step();
  }
  void PacePass() override { inner_.PacePass(); }
  void PaceWipe() override { inner_.PaceWipe(); }
  double ClockSeconds() override { return runner_.Clock(); }
  void ModeChanged() override { inner_.ModeChanged(); }
  void TextScreenCleared() override { inner_.TextScreenCleared(); }
  void WriteText(std::string_view text) override { inner_.WriteText(text); }
  void Shutdown() override { inner_.Shutdown(); }

 private:
  Backend& inner_;
  ScriptRunner runner_;
};

// Writes the dump of the current state as JSON to `path`: every GameState member by name, the
// palette as 256 [r, g, b] of 6-bit components, the mode and the text grid. Returns false and
// sets `error` when the file cannot be written.
bool WriteDump(const std::string& path, std::string* error);

// The same dump as a JSON text; for tests and demos.
std::string DumpText();

}  // namespace velmora
