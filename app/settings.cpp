#include "app/settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string_view>

#include "platform/interactive/key_actions.h"
#include "platform/interactive/pad_keys.h"

namespace velmora {

namespace {

// How a setting becomes command-line words.
enum class Kind {
  kValue,  // `--name VALUE`
  kFlag,   // true: `--name`; false: `--no-name`
  kOnOff,  // on|off, also read as true|false
};

struct Setting {
  const char* section;
  const char* name;
  Kind kind;
  const char* comment;                             // written above it by --write-settings
  std::string (*inForce)(const Options& options);  // its value in `options`
};

std::string OnOff(bool on) {
  return on ? "on" : "off";
}
std::string TrueFalse(bool on) {
  return on ? "true" : "false";
}

const Setting kSettings[] = {
    {"window", "scale", Kind::kValue, "window width as N x 320, 1 to 12",
     [](const Options& o) { return std::to_string(o.window.scale); }},
    {"window", "fullscreen", Kind::kFlag, "start in desktop fullscreen: true or false",
     [](const Options& o) { return TrueFalse(o.window.fullscreen); }},
    {"window", "aspect", Kind::kOnOff, "on: 4:3 as a PC monitor showed it; off: square pixels",
     [](const Options& o) { return OnOff(o.window.aspect); }},
    {"window", "integer", Kind::kFlag, "whole pixels only, letterboxed: true or false",
     [](const Options& o) { return TrueFalse(o.window.integerScale); }},
    {"window", "filter", Kind::kValue, "smooth or nearest: how the last scaling step looks",
     [](const Options& o) { return std::string(o.window.smooth ? "smooth" : "nearest"); }},
    {"window", "renderer", Kind::kValue, "SDL render driver; empty: chosen by the machine",
     [](const Options& o) { return o.window.renderer; }},
    {"play", "speed", Kind::kValue, "match passes per second, 30 to 1000",
     [](const Options& o) { return std::to_string(o.window.speed); }},
    {"play", "hold-to-move", Kind::kFlag,
     "true: a paddle moves while its key is held and stops when let go; false: a tap toggles",
     [](const Options& o) { return TrueFalse(o.window.holdToMove); }},
    {"play", "key-repeat", Kind::kOnOff, "on: the keyboard's auto-repeat reaches the match too",
     [](const Options& o) { return OnOff(o.window.keyRepeat); }},
    {"play", "pause-on-focus-loss", Kind::kFlag,
     "true: a match pauses while another window has the keyboard",
     [](const Options& o) { return TrueFalse(o.window.pauseOnFocusLoss); }},
    {"play", "stats", Kind::kFlag, "true: print pacing and CPU figures at exit",
     [](const Options& o) { return TrueFalse(o.window.stats); }},
    // The relay is not kept here: its address carries a password, which has no place in a
    // file other programs may read. It comes from --relay or VELMORA_RELAY.
    {"net", "rendezvous", Kind::kValue,
     "where rooms open for a game online: mqtt://HOST[:PORT] or mqtts://HOST[:PORT]",
     [](const Options& o) { return o.net.rendezvous; }},
};

// The actions a key of the player's own can take, in the order of the README's table.
const char* const kKeyActions[] = {
    "player1.up",   "player1.down",  "player1.stop", "player1.serve", "player2.up", "player2.down",
    "player2.stop", "player2.serve", "menu.up",      "menu.down",     "menu.enter", "menu.escape",
};

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

const Setting* FindSetting(std::string_view name) {
  for (const Setting& setting : kSettings) {
    if (name == setting.name) return &setting;
  }
  return nullptr;
}

// Why `name` is no pad button the game knows, or "".
std::string PadNameProblem(const std::string& name) {
  PadControl control;
  return FindPadControl(name, &control) ? "" : "no pad button is called '" + name + "'";
}

// The pad buttons of the action `action` in force in `options`, as [pads] writes them.
std::string PadButtonsInForce(const std::string& action, const Options& options) {
  std::string buttons;
  auto add = [&buttons](std::string_view name) {
    buttons += (buttons.empty() ? "" : ", ") + std::string(name);
  };
  for (const KeyBinding& binding : options.window.pads) {
    PadControl control;
    if (binding.action != action) continue;
    add(FindPadControl(binding.key, &control) ? PadControlName(control) : binding.key);
  }
  if (!buttons.empty()) return buttons;
  for (PadControl control : DefaultPadControls(FindKeyAction(action))) add(PadControlName(control));
  return buttons;
}

bool IsKeyAction(std::string_view name) {
  return std::find(std::begin(kKeyActions), std::end(kKeyActions), name) != std::end(kKeyActions);
}

// A true|false setting's value; false when it is neither, with `*ok` false.
bool ReadSwitch(std::string_view value, bool* ok) {
  const std::string lower = Lower(value);
  *ok = true;
  if (lower == "true" || lower == "on" || lower == "yes") return true;
  if (lower == "false" || lower == "off" || lower == "no") return false;
  *ok = false;
  return false;
}

// The command-line words of `setting` = `value`, or a reason in `*problem`.
std::vector<std::string> Words(const Setting& setting, std::string_view value,
                               std::string* problem) {
  const std::string option = std::string("--") + setting.name;
  bool ok = true;
  switch (setting.kind) {
    case Kind::kValue:
      if (value.empty() && std::string_view(setting.name) == "renderer") return {};
      return {option, std::string(value)};
    case Kind::kOnOff: {
      const bool on = ReadSwitch(value, &ok);
      if (ok) return {option, on ? "on" : "off"};
      break;
    }
    case Kind::kFlag: {
      // False is said as the command line says it, so a switch the file turns off is off
      // whatever its default.
      const bool on = ReadSwitch(value, &ok);
      if (ok) return {on ? option : "--no-" + option.substr(2)};
      break;
    }
  }
  *problem = std::string(setting.name) + " must be " +
             (setting.kind == Kind::kOnOff ? "on or off" : "true or false") + ", not '" +
             std::string(value) + "'";
  return {};
}

// The key names of a [keys] value: separated by commas, each trimmed.
std::vector<std::string> KeyNames(std::string_view value) {
  std::vector<std::string> names;
  for (;;) {
    const std::size_t comma = value.find(',');
    names.emplace_back(Trim(value.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return names;
}

// One line of a settings file, as read.
struct Line {
  enum class Kind { kOther, kSection, kEntry } kind = Kind::kOther;
  std::string section;  // the section's name, or the section an entry is in
  std::string name;
  std::string value;
};

Line ParseLine(std::string_view raw, const std::string& section) {
  Line line;
  line.section = section;
  const std::string_view text = Trim(raw);
  if (text.empty() || text.front() == '#' || text.front() == ';') return line;
  if (text.front() == '[' && text.back() == ']') {
    line.kind = Line::Kind::kSection;
    line.section = Lower(Trim(text.substr(1, text.size() - 2)));
    return line;
  }
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    line.name = std::string(text);
    return line;  // kOther with a name: not a `name = value` line
  }
  line.kind = Line::Kind::kEntry;
  line.name = Lower(Trim(text.substr(0, equals)));
  line.value = std::string(Trim(text.substr(equals + 1)));
  return line;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// The line that sets `setting` to its value in `options`.
std::string Entry(const Setting& setting, const Options& options) {
  const std::string value = setting.inForce(options);
  return std::string(setting.name) + " =" + (value.empty() ? "" : " " + value);
}

}  // namespace

std::string DefaultSettingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder;
  if (config && *config) {
    folder = config;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    folder = std::string(home) + "/.config";
  } else {
    return {};
  }
  return folder + "/velmora/velmora.ini";
}

std::vector<std::pair<std::string, std::string>> SettingNames() {
  std::vector<std::pair<std::string, std::string>> names;
  for (const Setting& setting : kSettings) names.emplace_back(setting.section, setting.name);
  for (const char* action : kKeyActions) names.emplace_back("keys", action);
  for (const char* action : kKeyActions) names.emplace_back("pads", action);
  return names;
}

SettingsRead ReadSettings(const std::string& path, const std::string& text,
                          const OptionCheck& checkOption, const KeyNameCheck& checkKey,
                          const KeyNameCheck& checkPad) {
  SettingsRead read;
  std::map<std::string, int> seen;  // names set so far (with their section), with their lines
  // Names bound so far (lower case, with what they are bound in), with their lines and actions.
  std::map<std::string, int> boundAt;
  std::map<std::string, std::string> boundTo;
  std::string section;
  bool sectionKnown = true;
  int number = 0;
  for (std::string_view raw : SplitLines(text)) {
    ++number;
    const Line line = ParseLine(raw, section);
    const std::string where = path + ":" + std::to_string(number) + ": ";
    auto problem = [&](const std::string& what) { read.problems.push_back(where + what); };
    if (line.kind == Line::Kind::kSection) {
      section = line.section;
      sectionKnown = section == "window" || section == "play" || section == "keys" ||
                     section == "pads" || section == "net";
      if (!sectionKnown) problem("unknown section [" + section + "]; its lines are left out");
      continue;
    }
    if (line.kind == Line::Kind::kOther) {
      if (!line.name.empty()) problem("'" + line.name + "' is not a `name = value` line");
      continue;
    }
    if (!sectionKnown) continue;  // said once, at the section
    const bool bindings = section == "keys" || section == "pads";
    if (bindings) {
      if (!IsKeyAction(line.name)) {
        problem("unknown " + std::string(section == "keys" ? "key" : "pad") + " action '" +
                line.name + "'");
        continue;
      }
    } else {
      const Setting* setting = FindSetting(line.name);
      if (!setting) {
        problem("unknown setting '" + line.name + "'");
        continue;
      }
      if (!section.empty() && section != setting->section) {
        problem(line.name + " belongs in [" + setting->section + "]");
        continue;
      }
    }
    const std::string setName = (bindings ? section + "." : "") + line.name;
    if (auto earlier = seen.find(setName); earlier != seen.end()) {
      problem(line.name + " is set already on line " + std::to_string(earlier->second));
      continue;
    }
    seen[setName] = number;
    if (bindings) {
      const bool pads = section == "pads";
      // A key is bound once in all of [keys]. A pad's buttons are read apart for player 1's
      // pad, player 2's and the menus (pad_keys.h), so a button is bound once in each of
      // those: player 1's serve and the menus' Enter share A by default.
      const std::string scope = pads ? section + line.name.substr(0, line.name.find('.')) : section;
      std::vector<KeyBinding> bound;
      std::string why;
      for (const std::string& name : KeyNames(line.value)) {
        if (name.empty()) {
          why = pads ? "an empty button name" : "an empty key name";
        } else if (pads) {
          why = checkPad ? checkPad(name) : PadNameProblem(name);
        } else if (checkKey) {
          why = checkKey(name);
        }
        if (!why.empty()) break;
        const std::string id = scope + " " + Lower(name);
        if (auto clash = boundAt.find(id); clash != boundAt.end()) {
          why = name + " is bound to " + boundTo[id] + " already on line " +
                std::to_string(clash->second);
          break;
        }
        bound.push_back({line.name, name});
      }
      if (!why.empty()) {
        problem(line.name + " = " + line.value + ": " + why + "; this binding is left out");
        continue;
      }
      for (const KeyBinding& binding : bound) {
        const std::string id = scope + " " + Lower(binding.key);
        boundAt[id] = number;
        boundTo[id] = binding.action;
        (pads ? read.pads : read.keys).push_back(binding);
      }
      continue;
    }
    std::string why;
    std::vector<std::string> words = Words(*FindSetting(line.name), line.value, &why);
    if (why.empty() && checkOption) {
      // The command line's own words for what is wrong, about this line's value.
      why = checkOption(words);
      if (const std::size_t colon = why.find(": ");
          !why.empty() && why.rfind("--", 0) == 0 && colon != std::string::npos) {
        why = line.name + " = " + line.value + ": " + why.substr(colon + 2);
      }
    }
    if (!why.empty()) {
      problem(why);
      continue;
    }
    read.arguments.insert(read.arguments.end(), words.begin(), words.end());
  }
  return read;
}

std::string SettingsText(const std::string& text, const Options& options) {
  std::vector<std::string> lines;
  for (std::string_view line : SplitLines(text)) lines.emplace_back(line);
  // Where each section ends (after its last line that is not blank), and which names it has.
  std::map<std::string, std::size_t> sectionEnd;
  std::map<std::string, bool> present, padsPresent;
  std::string section;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line line = ParseLine(lines[i], section);
    if (line.kind == Line::Kind::kSection) {
      section = line.section;
      sectionEnd[section] = i + 1;
      continue;
    }
    if (!Trim(lines[i]).empty()) sectionEnd[section] = i + 1;
    if (line.kind != Line::Kind::kEntry || section == "keys") continue;
    if (section == "pads") {
      if (!IsKeyAction(line.name) || padsPresent[line.name]) continue;
      padsPresent[line.name] = true;
      lines[i] = line.name + " = " + PadButtonsInForce(line.name, options);
      continue;
    }
    const Setting* setting = FindSetting(line.name);
    if (!setting || (!section.empty() && section != setting->section) || present[line.name]) {
      continue;
    }
    present[line.name] = true;
    lines[i] = Entry(*setting, options);
  }
  // The settings the file did not have go at the end of their section, which is made when
  // the file has none.
  for (const char* wanted : {"window", "play", "pads", "net"}) {
    std::vector<std::string> added;
    for (const Setting& setting : kSettings) {
      if (wanted != std::string_view(setting.section) || present[setting.name]) continue;
      added.push_back(std::string("# ") + setting.comment);
      added.push_back(Entry(setting, options));
    }
    auto end = sectionEnd.find(wanted);
    if (wanted == std::string_view("pads")) {
      for (const char* action : kKeyActions) {
        if (!padsPresent[action]) {
          added.push_back(std::string(action) + " = " + PadButtonsInForce(action, options));
        }
      }
      if (!added.empty() && end == sectionEnd.end()) {
        added.insert(added.begin(),
                     "# game controllers' buttons for the same actions as [keys], by SDL's "
                     "names: a, b, x, y, back, start, leftshoulder, rightshoulder, dpup, dpdown, "
                     "dpleft, dpright, ...; the menus' buttons work on any pad, the players' on "
                     "the pad in their place");
      }
    }
    if (added.empty()) continue;
    if (end == sectionEnd.end()) {
      if (!lines.empty() && !Trim(lines.back()).empty()) lines.emplace_back();
      lines.push_back(std::string("[") + wanted + "]");
      lines.insert(lines.end(), added.begin(), added.end());
      continue;
    }
    const std::size_t at = end->second;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    for (auto& [name, place] : sectionEnd) {
      if (place >= at && name != wanted) place += added.size();
    }
  }
  std::ostringstream out;
  if (text.empty()) {
    out << "# Velmora's settings. The command line overrides them; `velmora --write-settings`\n"
           "# writes the settings in force here, keeping comments and lines it does not know.\n"
           "# [keys]: player1.up, player1.down, player1.stop, player1.serve, the same for\n"
           "# player2, menu.up, menu.down, menu.enter, menu.escape = key names, by commas;\n"
           "# [pads]: the same actions = pad buttons.\n\n";
  }
  for (const std::string& line : lines) out << line << "\n";
  return out.str();
}

}  // namespace velmora
