#include "platform/headless/headless_backend.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/game_state.h"
#include "core/keyboard.h"
#include "core/screen.h"
#include "core/shown_text.h"
#include "platform/common/atomic_file.h"
#include "platform/common/end_signals.h"
#include "platform/common/png_file.h"

namespace velmora {

namespace {

bool WriteShot(const std::string& path, std::string* error) {
  return WritePng(path, kScreenWidth, kScreenHeight, ScreenRgb(), error);
}

}  // namespace

ScriptFiles MachineFiles() {
  return {&WriteShot, &WriteDump};
}

ScriptRunner::ScriptRunner(Script script, ScriptFiles files)
    : script_(std::move(script)), files_(files) {}

void ScriptRunner::Step() {
  ++polls_;
  if (waitLeft_ > 0) {
    --waitLeft_;
    return;
  }
  if (finished_) EndProgram(0);
  // A script that ends with a wait is used up once that wait is over: this poll ends the
  // program. One that ends with other commands is used up by running them here: this poll
  // still returns (taking a key just typed), and the next one ends the program.
  bool ranAny = false;
  while (next_ < script_.commands.size()) {
    const ScriptCommand& command = script_.commands[next_++];
    if (command.kind == ScriptCommand::Kind::kWait) {
      // This poll is the first of the N that the wait lets through.
      waitLeft_ = command.count - 1;
      return;
    }
    Run(command);
    ranAny = true;
  }
  if (!ranAny) EndProgram(0);
  finished_ = true;
}

void HeadlessBackend::BeforePoll(const PollInfo&) {
  // A run stopped from outside ends here, with the status a shell gives a process the signal
  // ended, so that whoever started it knows the script did not run to its end. A script typing
  // in the window leaves the signals to the window, which ends as when it is closed: one place
  // decides, so the same signal always ends the same way.
  if (int signal = PendingEndSignal()) EndProgram(128 + signal);
  runner_.Step();
}

std::string ScriptRunner::Where(const ScriptCommand& command) const {
  return ShownPath(script_.name) + ":" + std::to_string(command.line);
}

void ScriptRunner::Run(const ScriptCommand& command) {
  std::string error;
  switch (command.kind) {
    case ScriptCommand::Kind::kKey: {
      // The queue holds 15 keys, as a PC's did: more typed at once are lost, in a script too.
      // Say so, once for the line, since a script that relies on them would go wrong without a
      // trace.
      std::size_t lost = 0;
      for (std::string& key : script_.Keys(command)) {
        if (!keyQueue.Push(std::move(key))) ++lost;
      }
      if (lost > 0) {
        std::fprintf(stderr, "velmora: %s: %zu key%s lost: the key queue holds %zu\n",
                     Where(command).c_str(), lost, lost == 1 ? "" : "s", KeyQueue::kCapacity);
      }
      break;
    }
    case ScriptCommand::Kind::kClock:
      clock_ = command.seconds;
      break;
    case ScriptCommand::Kind::kShot:
      if (files_.shot && !files_.shot(script_.Path(command), &error)) {
        FatalError(Where(command) + ": shot failed: " + error);
      }
      break;
    case ScriptCommand::Kind::kDump:
      if (files_.dump && !files_.dump(script_.Path(command), &error)) {
        FatalError(Where(command) + ": dump failed: " + error);
      }
      break;
    case ScriptCommand::Kind::kWait:
      break;
  }
}

void HeadlessBackend::WriteText(std::string_view text) {
  if (capture) {
    capture->append(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::string DumpText() {
  nlohmann::ordered_json dump;
  for (const StateField& field : StateFields()) dump[std::string(field.name)] = gs.*field.member;
  nlohmann::json palette = nlohmann::json::array();
  for (const Rgb6& c : display.palette) palette.push_back({c.r, c.g, c.b});
  dump["palette"] = palette;
  bool graphics = display.mode == ScreenMode::kGraphics;
  dump["mode"] = graphics ? "graphics" : "text";
  if (graphics) {
    dump["text"] = ReadTextGrid();
  } else {
    dump["text"] = display.textLines;
  }
  return dump.dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool WriteDump(const std::string& path, std::string* error) {
  return WriteFileAtomically(path, DumpText(), error);
}

}  // namespace velmora
