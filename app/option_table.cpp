#include "app/option_table.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <optional>
#include <string_view>

#include "app/manpage.h"
#include "core/shown_text.h"
#include "platform/net/net_options.h"
#if VELMORA_ONLINE
#include "platform/online/online_play.h"
#include "platform/online/room_code.h"
#endif

namespace velmora {

namespace {

constexpr const char* kKeysText =
    "Keys: player 1 A up, Z down, X stop, S serve; player 2 Up, Down, End stop,\n"
    "\\ serve (or the key where a US keyboard has \\). Escape leaves a match, Pause\n"
    "pauses it.\n"
    "In the window: Alt+Enter or F11 fullscreen; F12 saves a screenshot as\n"
    "velmora-YYYYMMDD-HHMMSS.png in the current folder.\n"
    "Pads (window): first pad player 1, second player 2; D-pad or left stick moves, A\n"
    "serves (Enter on menus, yes at the exit question), B stops (Escape, no), Start\n"
    "or Back asks to leave the match. The settings' [pads] rebinds the buttons.\n"
    "Over the network: one player runs --host, the other --join HOST; each steers\n"
    "their own paddle with either key set.\n"
    "Online: one runs --host --online and tells the room code it shows, such as\n"
    "7KX-4QF; the other runs --join 7KX-4QF. Both name the servers with --rendezvous\n"
    "and --relay (or VELMORA_RENDEZVOUS, VELMORA_RELAY); ./play --servers runs them.";

// A description broken into lines for --help, which puts it in a column of about 48
// characters beside the option names, so the help fits an 80-column terminal.
std::string Wrap(std::string_view text) {
  constexpr std::size_t kWidth = 48;
  std::string out;
  std::size_t lineStart = 0;
  while (!text.empty()) {
    const std::size_t space = text.find(' ');
    const std::string_view word = text.substr(0, space);
    if (out.size() > lineStart && out.size() - lineStart + 1 + word.size() > kWidth) {
      out += '\n';
      lineStart = out.size();
    } else if (out.size() > lineStart) {
      out += ' ';
    }
    out += word;
    if (space == std::string_view::npos) break;
    text.remove_prefix(space + 1);
  }
  return out;
}

// A check of an option's text: `why` says what is wrong with it, or nothing when it is right.
// It has no description of its own, since the option's help already says what it takes.
CLI::Validator Rule(std::function<std::string(const std::string&)> why) {
  return CLI::Validator([why = std::move(why)](std::string& text) { return why(text); }, "");
}

// An option's names as --help and the man page show them: "--fullscreen, --no-fullscreen",
// without the "{false}" CLI11 puts after a negated name to say what it sets.
std::string ShownNames(std::string names) {
  for (std::size_t open = names.find('{'); open != std::string::npos; open = names.find('{')) {
    names.erase(open, names.find('}', open) + 1 - open);
  }
  for (std::size_t comma = names.find(','); comma != std::string::npos;
       comma = names.find(',', comma + 2)) {
    names.insert(comma + 1, " ");
  }
  return names;
}

// The help's layout, with the names as ShownNames gives them.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_option_name(const CLI::Option* option, bool positional) const override {
    return ShownNames(CLI::Formatter::make_option_name(option, positional));
  }
};

// Every option with its check and description, and what it fills in: most go straight into
// `options`, the rest are words read into it after parsing. --help, the man page and reading
// the command line each make one.
struct OptionTable {
  CLI::App app{
      "Velmora: a two-paddle ball game for one player against the computer or two "
      "players on one keyboard or two game controllers.",
      "velmora"};
  Options options;
  std::string aspect = "on";          // --aspect on|off
  std::string filter = "smooth";      // --filter smooth|nearest
  std::string keyRepeat = "off";      // --key-repeat on|off
  bool manPage = false;               // --man-page
  std::vector<std::string> hostPort;  // empty, or one port; "" when --host had no value
  std::string outage;                 // --net-outage START_MS:LENGTH_MS, or empty

  // Takes what `other` read (the settings file's options) as the start for this reading.
  void TakeFrom(const OptionTable& other) {
    options = other.options;
    aspect = other.aspect;
    filter = other.filter;
    keyRepeat = other.keyRepeat;
  }

  OptionTable() {
    app.formatter(std::make_shared<HelpFormatter>());
    app.set_version_flag("--version", kVersion, "Print the version and exit");
    app.add_flag("--headless", options.headless,
                 Wrap("Run without a window, as fast as possible, playing the --script"));
    app.add_option("--script", options.script,
                   Wrap("Play a script of keys: headless, or in the window at the game's pace "
                        "(default: the keyboard plays)"))
        ->type_name("FILE");
    app.add_option("--record", options.record,
                   Wrap("Write what is typed, with the polls between keys, as a script to replay "
                        "(default: nothing is written)"))
        ->type_name("FILE");
    app.add_option("--speed", options.window.speed,
                   Wrap("Match passes per second, 30 to 1000 (default " +
                        std::to_string(kDefaultSpeed) + ")"))
        ->check(CLI::Range(30, 1000).description(""))
        ->type_name("N");
    app.add_flag("--fullscreen,!--no-fullscreen", options.window.fullscreen,
                 Wrap("Start in desktop fullscreen, or not (default: a window)"));
    app.add_option(
           "--aspect", aspect,
           Wrap("on: 4:3 as a PC monitor showed this mode (default); off: square pixels, 8:5"))
        ->check(CLI::IsMember({"on", "off"}).description(""))
        ->type_name("on|off");
    app.add_flag("--integer,!--no-integer", options.window.integerScale,
                 Wrap("Whole pixels only: every game pixel the same whole block of screen pixels "
                      "(5 x 6 at 4:3 where it fits), letterboxed; or not (default: fill the "
                      "window)"));
    app.add_option(
           "--filter", filter,
           Wrap("smooth: whole-number nearest scaling, then a smoothed last step (default); "
                "nearest: nearest all the way"))
        ->check(CLI::IsMember({"smooth", "nearest"}).description(""))
        ->type_name("smooth|nearest");
    app.add_option("--scale", options.window.scale,
                   Wrap("Window width as N x 320, 1 to 12 (default 3: 960 x 720)"))
        ->check(CLI::Range(1, 12).description(""))
        ->type_name("N");
    app.add_option("--renderer", options.window.renderer,
                   Wrap("SDL render driver to use (default: chosen by what the machine has)"))
        ->type_name("NAME");
    app.add_option("--key-repeat", keyRepeat,
                   Wrap("off: a held match key acts once, as a tap does (default); on: the "
                        "keyboard's auto-repeat reaches the match too. Menus always repeat"))
        ->check(CLI::IsMember({"on", "off"}).description(""))
        ->type_name("on|off");
    app.add_flag("--pause-on-focus-loss,!--no-pause-on-focus-loss", options.window.pauseOnFocusLoss,
                 Wrap("A match pauses while another window has the keyboard (default), or plays "
                      "on"));
    app.add_flag("--hold-to-move,!--no-hold-to-move", options.window.holdToMove,
                 Wrap("A paddle moves while its direction key is held and stops when it is let "
                      "go, or not (default: a tap starts, turns or stops it)"));
    app.add_option("--settings", options.settings,
                   Wrap("Read the settings from FILE (default: velmora/velmora.ini in "
                        "$XDG_CONFIG_HOME or ~/.config; none when headless); the command line "
                        "overrides them"))
        ->type_name("FILE");
    app.add_flag("--no-settings", options.noSettings, Wrap("Read no settings file"));
    app.add_flag("--write-settings", options.writeSettings,
                 Wrap("Write the settings in force to the settings file, keeping its comments, "
                      "and exit"));
    app.add_flag("--stats,!--no-stats", options.window.stats,
                 Wrap("At exit, print passes and presents per second, pass timing and CPU time; "
                      "say which game controllers cannot be used; or not (default off)"));
    app.add_flag("--verbose", options.verbose,
                 Wrap("When the window cannot open, print after the game's own line what SDL "
                      "and the libraries under it said on the way (default: the game's line "
                      "only)"));
    app.add_option("--host", hostPort,
                   Wrap("Wait for player 2 to join over the network, on PORT (default 7345; 0 "
                        "for any free port); this side is player 1"))
        ->expected(0, 1)
        ->check(Rule([](const std::string& port) -> std::string {
          if (port.empty()) return {};
          if (port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos &&
              std::stoi(port) <= 65535) {
            return {};
          }
          return "PORT must be a number from 0 to 65535, not '" + port + "'";
        }))
        ->type_name("[PORT]");
    app.add_option("--join", options.net.join,
                   Wrap("Join a game over the network as player 2: a LAN machine (port 7345 "
                        "unless given), or a room online by its code, such as 7KX-4QF"))
        ->type_name("HOST[:PORT]|CODE");
    app.add_flag("--online", options.net.online,
                 Wrap("With --host: open a room on the rendezvous and show its code for the "
                      "other player to --join; no port needs opening"));
    app.add_option("--rendezvous", options.net.rendezvous,
                   Wrap("A game online: the rendezvous where rooms open, mqtt:// or over TLS "
                        "mqtts:// (default: VELMORA_RENDEZVOUS)"))
        ->type_name("mqtt[s]://HOST[:PORT]");
    app.add_option("--relay", options.net.relay,
                   Wrap("A game online: the relay for players whose routers keep them apart "
                        "(default: VELMORA_RELAY; none: only direct paths)"))
        ->type_name("turn://USER:PASS@HOST[:PORT]");
    app.add_option("--bind", options.net.bind,
                   Wrap("With --host: listen on this IPv4 address only (default: all)"))
        ->type_name("ADDR");
    app.add_option("--password", options.net.password,
                   Wrap("Network play: only a guest with the same WORD may join; it never "
                        "crosses the network, and every packet is signed with a key made from "
                        "it. Better given in VELMORA_NET_PASSWORD, since other users of the "
                        "machine can read a command line"))
        ->type_name("WORD");
    app.add_option("--net-delay", options.net.delay,
                   Wrap("Network play: keys take effect N polls after they are typed, 2 to 250 "
                        "(default: chosen from the measured round trip)"))
        ->check(CLI::Range(2, 250).description(""))
        ->type_name("N");
    app.add_option("--net-lag", options.net.lagMs,
                   Wrap("Network play, for trying: hold back this side's packets by MS, 0 to "
                        "2000 (default 0)"))
        ->check(CLI::Range(0, 2000).description(""))
        ->type_name("MS");
    app.add_option("--net-jitter", options.net.jitterMs,
                   Wrap("Network play, for trying: and by up to MS more at random, 0 to 2000 "
                        "(default 0)"))
        ->check(CLI::Range(0, 2000).description(""))
        ->type_name("MS");
    app.add_option("--net-timeout", options.net.timeoutSeconds,
                   Wrap("Network play: give the other player up after S seconds without a word "
                        "from their machine, 2 to 3600 (default 30)"))
        ->check(CLI::Range(2, 3600).description(""))
        ->type_name("S");
    // Test knobs for a bad network, like --man-page not for players, so not in --help.
    app.add_option("--net-loss", options.net.lossPercent,
                   "Drop PCT% of this side's datagrams (keys, pings) at random")
        ->check(CLI::Range(0, 100).description(""))
        ->type_name("PCT")
        ->group("");
    app.add_option("--net-lag-after", options.net.lagAfterMs,
                   "Hold this side's packets back by --net-lag only from MS after connecting")
        ->check(CLI::Range(0, 600000).description(""))
        ->type_name("MS")
        ->group("");
    app.add_flag("--net-relay-only", options.net.relayOnly,
                 "A game online: every path through the relay")
        ->group("");
    app.add_option("--net-outage", outage,
                   "Hear nothing from the network from START ms after connecting, for LENGTH ms")
        ->check(Rule([](const std::string& text) -> std::string {
          net::NetOptions ignored;
          return net::ParseOutage(text, &ignored)
                     ? ""
                     : "must be START_MS:LENGTH_MS, not '" + text + "'";
        }))
        ->type_name("START_MS:LENGTH_MS")
        ->group("");
    app.footer(kKeysText);
    // For the build, which writes the man page with it; not for players, so not in --help.
    app.add_flag("--man-page", manPage, "Print the man page in roff")->group("");
  }
};

}  // namespace

std::string HelpText() {
  OptionTable cli;
  return cli.app.help();
}

std::string ManPageText() {
  OptionTable cli;
  std::vector<OptionDoc> docs;
  for (const CLI::Option* option : cli.app.get_options()) {
    if (option->get_group().empty()) continue;  // hidden
    OptionDoc doc;
    doc.names = ShownNames(option->get_name(false, true));
    doc.argument = option->get_type_name();
    doc.description = option->get_description();
    std::replace(doc.description.begin(), doc.description.end(), '\n', ' ');
    docs.push_back(std::move(doc));
  }
  return ManPage(kVersion, docs);
}

std::string OptionProblem(const std::vector<std::string>& words) {
  OptionTable cli;
  std::vector<std::string> reversed(words.rbegin(), words.rend());
  try {
    cli.app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    return e.what();
  }
  return {};
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  return ParseCommandLine(arguments, {});
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& preset) {
  OptionTable cli;
  ParsedCommandLine result;
  if (!preset.empty()) {
    // Each word was checked alone; together they give what the file says.
    OptionTable file;
    std::vector<std::string> words(preset.rbegin(), preset.rend());
    try {
      file.app.parse(words);
    } catch (const CLI::ParseError&) {
    }
    cli.TakeFrom(file);
  }
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    cli.app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    std::cout << cli.app.help();
    result.exitNow = 0;
    return result;
  } catch (const CLI::CallForVersion&) {
    std::cout << kVersion << "\n";
    result.exitNow = 0;
    return result;
  } catch (const CLI::ParseError& e) {
    // The message repeats what was typed; it reaches the terminal escaped.
    std::cerr << "velmora: " << ShownPath(e.what()) << "\n\n" << cli.app.help();
    result.exitNow = 2;
    return result;
  }
  if (cli.app.count("--host") > 0) {
    const bool given = !cli.hostPort.empty() && !cli.hostPort.front().empty();
    cli.options.net.hostPort = given ? std::stoi(cli.hostPort.front()) : net::kDefaultPort;
  }
  if (!cli.outage.empty()) net::ParseOutage(cli.outage, &cli.options.net);
  if (cli.manPage) {
    std::cout << ManPageText();
    result.exitNow = 0;
    return result;
  }
  cli.options.window.aspect = cli.aspect == "on";
  cli.options.window.smooth = cli.filter == "smooth";
  cli.options.window.keyRepeat = cli.keyRepeat == "on";
  std::string conflict;
  if (cli.options.headless && !cli.options.script) conflict = "--headless needs --script FILE";
  if (cli.options.net.hostPort && cli.options.net.join) {
    conflict = "--host and --join: one machine hosts, the other joins";
  }
  if (!cli.options.net.bind.empty() && !cli.options.net.hostPort) conflict = "--bind needs --host";
  if (!cli.options.net.password.empty() && !cli.options.net.Active()) {
    conflict = "--password needs --host or --join";
  }
  net::NetOptions& net = cli.options.net;
  if (net.online && !net.hostPort) conflict = "--online needs --host";
#if VELMORA_ONLINE
  if (net.join && conflict.empty()) {
    if (std::optional<std::string> code = online::ReadRoomCode(*net.join)) net.room = *code;
  }
#endif
  if (conflict.empty() && (net.online || !net.room.empty())) {
    if (!net.password.empty()) conflict = "--password is not for a game online: the room's code is";
    if (!net.bind.empty()) conflict = "--bind is not for a game online";
    const char* rendezvous = std::getenv(net::kRendezvousVariable);
    if (net.rendezvous.empty() && rendezvous) net.rendezvous = rendezvous;
    const char* relay = std::getenv(net::kRelayVariable);
    if (net.relay.empty() && relay) net.relay = relay;
#if VELMORA_ONLINE
    if (conflict.empty()) {
      conflict = online::OnlineProblem({net.rendezvous, net.relay, net.relayOnly, net.room});
    }
#else
    if (conflict.empty()) conflict = "this build of the game cannot play online";
#endif
  }
  // A host or port that cannot be joined is refused now, before a window opens for a game
  // that could never start; network play reads it with the same rule.
  if (cli.options.net.join && net.room.empty() && conflict.empty()) {
    std::string host;
    int port = 0;
    net::ParseJoinTarget(*cli.options.net.join, &host, &port, &conflict);
  }
  if (!conflict.empty()) {
    // The message may repeat what was typed; it reaches the terminal escaped.
    std::cerr << "velmora: " << ShownPath(conflict) << "\n\n" << cli.app.help();
    result.exitNow = 2;
    return result;
  }
  result.options = cli.options;
  return result;
}

}  // namespace velmora
