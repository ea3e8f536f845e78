#include "app/outputs.h"

#include <vector>

#include "core/files.h"
#include "core/shown_text.h"
#include "platform/common/atomic_file.h"
#include "resources/loaders.h"

namespace velmora {

namespace {

// A file the game reads, and what writing it would do, as a message says it.
struct Input {
  FileIdentity identity;
  std::string harm;
};

std::vector<Input> Inputs(const std::optional<std::string>& scriptPath) {
  std::vector<Input> inputs;
  if (scriptPath) {
    std::optional<FileIdentity> script = IdentifyFile(*scriptPath);
    if (script && script->name.empty()) {
      inputs.push_back({*script, "it would overwrite the script " + ShownPath(*scriptPath)});
    }
  }
  // A data file that is missing reads as empty; an output of its name would be read in its
  // place, later in the run or in the next one, so it is kept off those too.
  std::vector<std::string> names = DataFileNames();
  names.push_back("gfx\\icons\\velmora-64.png");  // the window's icon, from the same gfx folder
  for (const std::string& name : names) {
    const std::string path = DataPath(name);
    if (path.empty()) continue;
    std::optional<FileIdentity> data = IdentifyFile(path);
    if (!data) continue;
    const std::string shown = ShownPath(path);
    inputs.push_back({*data, data->name.empty()
                                 ? "it would overwrite the game's data file " + shown
                                 : "it would be read as the game's missing data file " + shown});
  }
  return inputs;
}

// Why writing `path` would do harm or cannot work, or "".
std::string Harm(const std::string& path, const std::vector<Input>& inputs) {
  std::string problem = OutputProblem(path);
  if (!problem.empty()) return problem;
  std::optional<FileIdentity> identity = IdentifyFile(path);
  for (const Input& input : inputs) {
    if (identity && MayLandOn(*identity, input.identity)) return input.harm;
  }
  return {};
}

const char* Verb(const ScriptCommand& command) {
  return command.kind == ScriptCommand::Kind::kShot ? "shot" : "dump";
}

}  // namespace

std::string OutputProblems(const std::optional<std::string>& scriptPath, const Script* script,
                           const std::optional<std::string>& record) {
  const std::vector<Input> inputs = Inputs(scriptPath);
  std::string problems;
  std::optional<FileIdentity> recorded;
  if (record) {
    std::string harm = Harm(*record, inputs);
    if (!harm.empty()) {
      problems += "velmora: cannot record to " + ShownPath(*record) + ": " + harm + "\n";
    }
    recorded = IdentifyFile(*record);
  }
  if (!script) return problems;
  const std::string name = ShownPath(script->name);
  for (const ScriptCommand& command : script->commands) {
    if (command.kind != ScriptCommand::Kind::kShot && command.kind != ScriptCommand::Kind::kDump) {
      continue;
    }
    const std::string path = script->Path(command);
    const std::string where = name + ":" + std::to_string(command.line) + ": " + Verb(command) +
                              " " + ShownPath(path) + ": ";
    std::string harm = Harm(path, inputs);
    if (!harm.empty()) {
      problems += where + harm + "\n";
    } else if (std::optional<FileIdentity> written = IdentifyFile(path);
               recorded && written && MayLandOn(*written, *recorded)) {
      problems += where + "it is the file --record writes\n";
    }
  }
  return problems;
}

std::string OutputHarm(const std::optional<std::string>& scriptPath,
                       const std::optional<std::string>& record, const std::string& path) {
  std::string harm = Harm(path, Inputs(scriptPath));
  if (!harm.empty()) return harm;
  if (record) {
    std::optional<FileIdentity> recorded = IdentifyFile(*record);
    std::optional<FileIdentity> written = IdentifyFile(path);
    if (recorded && written && MayLandOn(*written, *recorded))
      return "it is the file --record writes";
  }
  return {};
}

}  // namespace velmora
