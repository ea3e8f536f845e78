/*
 * Works out a run's options in two passes over the command line, because the settings file to read
 * is itself chosen there. The first pass picks that file or ends the run. The file's settings then
 * become command-line words, and the second pass lays the arguments over them. Problems in the
 * file are printed to stderr without ending the run.
 */
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

#include "app/option_table.h"
#include "app/settings.h"
#include "core/shown_text.h"
#include "platform/common/atomic_file.h"
#if VELMORA_WINDOW
#include "platform/sdl/key_names.h"
#endif

namespace velmora {

namespace {

// The text of the settings file at `path`: "" when there is none, which is no mistake.
std::string ReadSettingsFile(const std::string& path, std::string* problem) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return {};
  if (std::filesystem::is_directory(path, error)) {
    *problem = path + ": is a folder, not a settings file";
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *problem = path + ": cannot be read";
    return {};
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the settings in force to `path`, making its folder when missing. Returns the status
// to end with.
int WriteSettings(const std::string& path, const std::string& text, const Options& options) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // The error is not looked at here: without its folder the write below fails and gives the
  // reason.
  if (!folder.empty()) std::filesystem::create_directories(folder, error);
  std::string problem;
  if (!WriteFileAtomically(path, SettingsText(text, options), &problem)) {
    std::cerr << "velmora: settings not written: " << ShownPath(problem) << "\n";
    return 1;
  }
  std::cout << "velmora: settings written to " << ShownPath(path) << "\n";
  return 0;
}

}  // namespace

ParsedCommandLine ReadOptions(const std::vector<std::string>& arguments) {
  ParsedCommandLine parsed = ParseCommandLine(arguments);
  if (parsed.exitNow) return parsed;
  const Options& asked = parsed.options;
  // Headless runs are the game's tests and scripts: they read a settings file only when named.
  std::string path;
  if (asked.settings) {
    path = *asked.settings;
  } else if (!asked.noSettings && !asked.headless) {
    path = DefaultSettingsPath();
  }
  if (path.empty()) {
    if (asked.writeSettings) {
      std::cerr << "velmora: settings not written: no settings file to write (name one with "
                   "--settings FILE)\n";
      parsed.exitNow = 1;
    }
    return parsed;
  }
  std::string problem;
  const std::string text = ReadSettingsFile(path, &problem);
  if (!problem.empty()) std::cerr << "velmora: " << ShownPath(problem) << "\n";
  // Left empty in a build without the window: ReadSettings then checks pad buttons against its own
  // names and takes key names unchecked, except for empty or repeated ones.
  KeyNameCheck checkKey, checkPad;
#if VELMORA_WINDOW
  checkKey = KeyNameProblem;
  checkPad = PadButtonProblem;
#endif
  SettingsRead read = ReadSettings(path, text, OptionProblem, checkKey, checkPad);
  for (const std::string& bad : read.problems) std::cerr << ShownPath(bad) << "\n";
  // With `scale = 3` in the file, the preset holds `--scale 3`, and a `--scale 5` among the
  // arguments wins.
  ParsedCommandLine result = ParseCommandLine(arguments, read.arguments);
  if (result.exitNow) return result;
  // Bindings have no command-line words, so they are copied over by hand. This must come before
  // WriteSettings, which fills [pads] from these options and would otherwise write the default
  // buttons over the player's own.
  result.options.window.keys = read.keys;
  result.options.window.pads = read.pads;
  if (result.options.writeSettings) {
    result.exitNow = WriteSettings(path, text, result.options);
  }
  return result;
}

}  // namespace velmora
