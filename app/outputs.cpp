#include "app/outputs.h"

#include <vector>

#include "core/files.h"
#include "core/shown_text.h"
#include "platform/common/atomic_file.h"
#include "resources/loaders.h"

namespace velmora {

namespace {

// A file the game reads, and how a message names it.
struct Input {
  FileIdentity identity;
  std::string what;
};

std::vector<Input> Inputs(const std::optional<std::string>& scriptPath) {
  std::vector<Input> inputs;
  if (scriptPath) {
    std::optional<FileIdentity> script = IdentifyFile(*scriptPath);
    if (script && script->name.empty()) {
      inputs.push_back({*script, "the script " + ShownPath(*scriptPath)});
    }
  }
  // A data file that is missing is read as empty and never created, so only those there now
  // can be harmed.
  std::vector<std::string> names = DataFileNames();
  names.push_back("gfx\\icons\\velmora-64.png");  // the window's icon, from the same gfx folder
  for (const std::string& name : names) {
    const std::string path = DataPath(name);
    if (path.empty()) continue;
    std::optional<FileIdentity> data = IdentifyFile(path);
    if (data && data->name.empty()) {
      inputs.push_back({*data, "the game's data file " + ShownPath(path)});
    }
  }
  return inputs;
}

// Why writing `path` would do harm or cannot work, or "".
std::string Harm(const std::string& path, const std::vector<Input>& inputs) {
  std::string problem = OutputProblem(path);
  if (!problem.empty()) return problem;
  std::optional<FileIdentity> identity = IdentifyFile(path);
  for (const Input& input : inputs) {
    if (identity && *identity == input.identity) return "it would overwrite " + input.what;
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
    const std::string where = name + ":" + std::to_string(command.line) + ": " + Verb(command) +
                              " " + ShownPath(command.path) + ": ";
    std::string harm = Harm(command.path, inputs);
    if (!harm.empty()) {
      problems += where + harm + "\n";
    } else if (recorded && IdentifyFile(command.path) == recorded) {
      problems += where + "it is the file --record writes\n";
    }
  }
  return problems;
}

}  // namespace velmora
