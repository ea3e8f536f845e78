#pragma once
// Records a session as a script: the key of every poll that had one, the number of polls in
// between, and every clock reading, so that the headless backend replays it exactly.

#include <cstdint>
#include <string>

#include "core/recorder.h"

namespace velmora {

class DemoRecorder : public InputListener {
 public:
  void Polled(const std::string& key) override;
  void ClockRead(double seconds) override;

  // The script so far; it replays every poll recorded up to now.
  std::string ScriptText() const;

  // Writes ScriptText to `path`. Returns false and sets `error` when it cannot.
  bool Save(const std::string& path, std::string* error) const;

 private:
  void FlushWait();

  std::string lines_ = "# Velmora demo: replay with velmora --headless --script FILE\n";
  // Polls since the last line that the next wait must let through.
  std::uint64_t pendingPolls_ = 0;
};

}  // namespace velmora
