#pragma once
// Records a session as a script: the key of every poll that had one (the keys of polls one after
// another on one line), the number of polls in between, and every clock reading that differs
// from the one before, so that the headless backend replays it exactly.

#include <chrono>
#include <cstdint>
#include <string>

#include "core/recorder.h"
#include "platform/common/atomic_file.h"

namespace velmora {

// The number a recording writes for a clock reading of `seconds`: the reading with as few
// decimals as give the game's single-precision seconds back when a script is read, and below
// 86400 (a reading that rounds up to the next day is written as the end of its own). Called by
// DemoRecorder and tests.
std::string ClockText(double seconds);

class DemoRecorder : public InputListener {
 public:
  void Polled(const std::string& key) override;
  void ClockRead(double seconds) override;
  // Writes what is due during the opening wipe, as at a poll. The wipe polls nothing, so the
  // key line of a run of keys is complete here: a key the next poll returns goes on a line of
  // its own after the waits, which replays the same.
  void Paced() override {
    runKeys_ = 0;
    WriteOut(false);
  }

  // The script so far; it replays every poll recorded up to now.
  std::string ScriptText() const;

  // Starts writing the recording to `path` as play goes: its temporary file is made now, so
  // a destination that cannot be written is found before the game starts. Returns false and
  // sets `error` when it cannot. Called by the command line before play.
  bool Begin(const std::string& path, std::string* error);
  // Completes the file begun: the rest of the script is written, flushed and renamed over
  // `path`. Returns false and sets `error` when the recording could not be written at some
  // point; the temporary file is removed then and an old file at `path` stays as it was.
  // Called by PlaySession at every orderly end of the game, network play included.
  bool Finish(std::string* error);
  // Whether Begin made a file that Finish has yet to complete.
  bool Writing() const { return file_.IsOpen(); }

 private:
  void FlushWait();
  // Writes the lines not yet written when the last write is long enough ago, or `now`.
  void WriteOut(bool now);

  std::string lines_ = "# Velmora demo: replay with velmora --headless --script FILE\n";
  // Polls since the last line that the next wait must let through.
  std::uint64_t pendingPolls_ = 0;
  // The key line of the keys returned at the latest polls, one after another: where it starts
  // in lines_ and how many keys it types (0 when the latest poll ended the run).
  std::size_t runStart_ = 0;
  std::size_t runKeys_ = 0;
  // The clock the replay reads at this point, as its line wrote it; "" before the first.
  std::string lastClock_;

  AtomicFile file_;
  std::size_t written_ = 0;  // bytes of lines_ in the file
  std::chrono::steady_clock::time_point lastWrite_;
  std::string error_;  // the first write that failed, "" while all went well
};

}  // namespace velmora
