#pragma once
// The player's settings file, velmora.ini: `name = value` lines in the sections [window],
// [play], [keys] and [pads], with `#` comments. Its names are the long options' names; the command
// line overrides it. A bad line is reported as FILE:LINE and left out; the game still starts.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/option_table.h"
#include "app/options.h"

namespace velmora {

// What a settings file says, checked.
struct SettingsRead {
  std::vector<std::string> arguments;  // its options as command-line words, in file order
  std::vector<KeyBinding> keys;        // the [keys] section, clashes left out
  std::vector<KeyBinding> pads;        // the [pads] section, clashes left out
  std::vector<std::string> problems;   // "FILE:LINE: what is wrong", one per bad line
};

// Why the command-line words of one setting would be refused by the command line, or "".
using OptionCheck = std::function<std::string(const std::vector<std::string>& words)>;
// Why a key name of [keys] names no key, or a button name of [pads] no button, or "".
using KeyNameCheck = std::function<std::string(const std::string& name)>;

// The settings file's place: $XDG_CONFIG_HOME/velmora/velmora.ini, or under ~/.config when
// XDG_CONFIG_HOME is unset; "" when neither it nor HOME says where.
std::string DefaultSettingsPath();

// Reads the text of the settings file `path` (named in its problems): the options are checked
// by `checkOption`, the key names by `checkKey`, the pad buttons by `checkPad` (unset: by the
// names the game knows).
SettingsRead ReadSettings(const std::string& path, const std::string& text,
                          const OptionCheck& checkOption, const KeyNameCheck& checkKey,
                          const KeyNameCheck& checkPad = {});

// The file `text` (the settings file as it was, or "") with the settings of `options` in
// force: the settings it had take their values in place, the others are added with a comment
// under their section, [pads] with the buttons in force for every action; comments, [keys] and
// lines the game does not know stay as they were.
std::string SettingsText(const std::string& text, const Options& options);

// The options in force: the command line `arguments` over the settings file (--settings FILE,
// or DefaultSettingsPath unless headless or --no-settings). The file's problems go to stderr
// and the game goes on without those lines; --write-settings writes the file and ends. Called
// by RunFromCommandLine.
ParsedCommandLine ReadOptions(const std::vector<std::string>& arguments);

// The names the settings file knows, as (section, name) in the order --write-settings writes
// them; for the help and tests.
std::vector<std::pair<std::string, std::string>> SettingNames();

}  // namespace velmora
