#pragma once
// Running copies of the game as separate processes that play each other over 127.0.0.1, and
// writing the pair of scripts they play from.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/handshake.h"
#include "platform/net/link.h"
#include "test_support.h"

namespace velmora::testing {

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// One copy of the game running in its own folder (with its own gfx/), its standard output and
// error in out.txt and err.txt there.
class GameProcess {
 public:
  // Runs `binary` (the game unless told) with `arguments` in `folder`.
  GameProcess(const std::filesystem::path& folder, const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment = {},
              const std::string& binary = VELMORA_BINARY)
      : folder_(folder) {
    pid_ = ::fork();
    if (pid_ == 0) {
      if (::chdir(folder.c_str()) != 0) ::_exit(127);
      int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(err, 2);
      for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
      std::vector<char*> argv{const_cast<char*>(binary.c_str())};
      for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      ::execv(binary.c_str(), argv.data());
      ::_exit(127);
    }
  }
  ~GameProcess() {
    if (!done_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  GameProcess(const GameProcess&) = delete;
  GameProcess& operator=(const GameProcess&) = delete;

  // The exit status, waiting up to `seconds`; -1 (and the process killed) when it takes longer
  // or does not exit normally.
  int Wait(double seconds = 120) {
    if (done_) return status_;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int raw = 0;
    while (::waitpid(pid_, &raw, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &raw, 0);
        done_ = true;
        status_ = -1;
        return status_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    done_ = true;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return status_;
  }
  void Kill() { ::kill(pid_, SIGKILL); }
  // Sends `signal` (a stop, a continue, an end).
  void Signal(int signal) { ::kill(pid_, signal); }
  std::string Err() const { return ReadText(folder_ / "err.txt"); }
  // Waits up to `seconds` for `pattern` to show on standard error; returns its first group,
  // or "" when it does not.
  std::string AwaitErr(const std::string& pattern, double seconds = 60) {
    const std::regex re(pattern);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      std::smatch match;
      const std::string err = Err();
      if (std::regex_search(err, match, re))
        return match.size() > 1 ? match[1].str() : match[0].str();
      if (::waitpid(pid_, nullptr, WNOHANG) != 0) done_ = true, status_ = -1;
      if (done_) return {};
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }
  // The port a host chose, from its "waiting for player 2 on port N" line.
  int HostPort() {
    const std::string port = AwaitErr("waiting for player 2 on port ([0-9]+)");
    return port.empty() ? 0 : std::stoi(port);
  }

 private:
  std::filesystem::path folder_;
  pid_t pid_ = -1;
  bool done_ = false;
  int status_ = -1;
};

// A folder for one side, with a copy of the game's art.
inline std::filesystem::path SideFolder(const std::filesystem::path& parent,
                                        const std::string& name) {
  std::filesystem::path folder = parent / name;
  std::filesystem::create_directories(folder);
  std::filesystem::copy(SourceDir() / "gfx", folder / "gfx",
                        std::filesystem::copy_options::recursive);
  return folder;
}

// One line of a two-sided script: at poll `poll` (from 1) the host (side 0), the guest (1) or
// both (2) run `command`.
struct Step {
  int poll;
  int side;
  std::string command;
};

// The script for `side`: every step of that side at its poll, then waits up to `lastPoll`, so
// the script is used up at the poll after it.
inline std::string ScriptFor(int side, std::vector<Step> steps, int lastPoll) {
  std::stable_sort(steps.begin(), steps.end(),
                   [](const Step& a, const Step& b) { return a.poll < b.poll; });
  std::string text;
  int passed = 0;  // polls let through so far
  for (const Step& step : steps) {
    if (step.side != side && step.side != 2) continue;
    if (step.poll - 1 > passed) {
      text += "wait " + std::to_string(step.poll - 1 - passed) + "\n";
      passed = step.poll - 1;
    }
    text += step.command + "\n";
  }
  if (lastPoll > passed) text += "wait " + std::to_string(lastPoll - passed) + "\n";
  return text;
}

// `script` with "dump NAME" run at the given polls, splitting its waits where needed: a
// recording played back alone, dumping where the two playing sides dumped.
inline std::string WithDumps(const std::string& script, std::map<int, std::string> dumps) {
  std::string text;
  long long passed = 0;
  std::istringstream lines(script);
  std::string line;
  auto dumpDue = [&](long long upTo) {
    while (!dumps.empty() && dumps.begin()->first <= upTo) {
      const int poll = dumps.begin()->first;
      if (poll - 1 > passed) {
        text += "wait " + std::to_string(poll - 1 - passed) + "\n";
        passed = poll - 1;
      }
      text += "dump " + dumps.begin()->second + "\n";
      dumps.erase(dumps.begin());
    }
  };
  while (std::getline(lines, line)) {
    if (line.rfind("wait ", 0) == 0) {
      const long long end = passed + std::stoll(line.substr(5));
      dumpDue(end);
      if (end > passed) text += "wait " + std::to_string(end - passed) + "\n";
      passed = end;
    } else {
      text += line + "\n";
    }
  }
  dumpDue(passed + 1);
  return text;
}

// A copy of the game played by the test itself, to send what a real one never would.
struct FakeGuest {
  std::unique_ptr<net::Link> link;
  std::optional<net::Welcome> welcome;
  std::optional<net::Refuse> refusal;
};

// Joins the host on `port` with `hello`, answering its challenge with `password` (none when
// empty), up to the welcome or a refusal.
inline FakeGuest JoinWith(int port, const net::Hello& hello, const std::string& password = {}) {
  FakeGuest fake;
  std::optional<net::Key> key;
  if (!password.empty()) key = net::PasswordKey(password);
  std::string error;
  fake.link = net::Link::Connect("127.0.0.1", port, {}, &error);
  EXPECT_TRUE(fake.link) << error;
  if (!fake.link) return fake;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < end) {
    std::optional<net::Event> event = fake.link->Wait(20);
    if (!event) continue;
    if (event->kind == net::Event::Kind::kConnected) {
      fake.link->Send(hello);
    } else if (event->kind == net::Event::Kind::kDisconnected) {
      break;
    } else if (const auto* challenge = std::get_if<net::Challenge>(&event->message)) {
      net::Reply reply = net::AnswerChallenge(hello, *challenge, key);
      fake.link->Send(reply.answer);
      if (reply.seal) fake.link->SetSeal(std::move(reply.seal));
    } else if (const auto* ping = std::get_if<net::Ping>(&event->message)) {
      fake.link->SendUnreliable(net::Pong{ping->sequence});
    } else if (const auto* welcome = std::get_if<net::Welcome>(&event->message)) {
      fake.welcome = *welcome;
      break;
    } else if (const auto* refusal = std::get_if<net::Refuse>(&event->message)) {
      fake.refusal = *refusal;
      break;
    }
  }
  return fake;
}

// Joins the host on `port` as a game of `version` with data `dataHash`, up to the welcome or a
// refusal.
inline FakeGuest JoinAsFake(int port, const std::string& version, std::uint64_t dataHash,
                            std::uint16_t speed = 1000) {
  return JoinWith(port, net::Hello{net::kProtocol, version, dataHash, speed, 0});
}

// A headless host on a free port in `folder` (which has its gfx/), playing `lastPoll` polls
// of waiting at 1000 polls a second once player 2 joins.
inline std::unique_ptr<GameProcess> StartHost(const std::filesystem::path& folder, int lastPoll,
                                              const std::vector<std::string>& extra = {},
                                              const std::vector<std::string>& environment = {}) {
  WriteText(folder / "script.txt", "wait " + std::to_string(lastPoll) + "\n");
  std::vector<std::string> arguments = {"--headless", "--script", "script.txt", "--host",
                                        "0",          "--speed",  "1000",       "--stats"};
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return std::make_unique<GameProcess>(folder, arguments, environment);
}

// The sides of a two-sided script.
constexpr int kHost = 0, kGuest = 1, kBoth = 2;
inline const std::string kSpeed = "1000";  // polls a second: a match in a few seconds

// A whole two-player match of three rounds, its keys typed from both sides; the gaps leave
// room for an input delay of up to 140 polls and a ball crossing the court.
inline const std::vector<Step>& MatchSteps() {
  static const std::vector<Step> steps = {
      {10, kHost, "key down"},  // "2 Player"
      {60, kHost, "key enter"},
      {110, kGuest, "key down"},  // the rounds screen from the guest's side: "Let's go!"
      {160, kGuest, "key enter"},
      {400, kBoth, "dump serve1.json"},
      {420, kGuest, "key a"},  // the guest's A: player 2's paddle goes up, out of the way
      {560, kHost, "key s"},   // player 1 serves; player 2 misses
      {1000, kBoth, "dump miss1.json"},
      {1050, kHost, "key enter"},
      {1150, kHost, "key \\"},  // the host's other serve key; player 2 sends the ball back
      {1250, kHost, "key z"},   // and player 1 moves away: player 1 misses
      {2000, kBoth, "dump miss2.json"},
      {2050, kGuest, "key enter"},
      {2150, kHost, "key esc"},  // the exit question from the host, answered by the guest
      {2290, kBoth, "dump question1.json"},
      {2300, kGuest, "key n"},
      {2400, kGuest, "key esc"},  // and from the guest, answered by the host
      {2500, kHost, "key N"},
      {2600, kHost, "key up"},  // the host's arrow: player 1 goes up, out of the way
      {2750, kGuest, "key s"},  // the guest's S: player 2 serves; player 1 misses
      {3200, kBoth, "dump miss3.json"},
      {3250, kGuest, "key enter"},
      {3350, kHost, "key a"},      // player 1 away again
      {3450, kGuest, "key down"},  // player 2 moves down a little and stops
      {3480, kGuest, "key end"},
      {3550, kGuest, "key \\"},  // the last ball, served with player 2's own key
      {4000, kBoth, "dump result.json"},
      {4050, kHost, "key enter"},  // back to the title
      {4200, kBoth, "dump title.json"},
  };
  return steps;
}

// The dumps of `steps`, by poll.
inline std::map<int, std::string> Dumps(const std::vector<Step>& steps) {
  std::map<int, std::string> dumps;
  for (const Step& step : steps) {
    if (step.command.rfind("dump ", 0) == 0) dumps[step.poll] = step.command.substr(5);
  }
  return dumps;
}

inline nlohmann::json Json(const std::filesystem::path& path) {
  return nlohmann::json::parse(ReadText(path), nullptr, false);
}

// Both sides of one game, in folders host/ and guest/ below `parent`.
struct Pair {
  std::filesystem::path hostFolder, guestFolder;
  std::unique_ptr<GameProcess> host, guest;
};

// Every dump the same on both sides and on a replay of the host's recording alone.
inline void ExpectSameDumpsEverywhere(const Pair& pair, const std::vector<Step>& steps) {
  // Both sides record the same merged keys; the guest plays on for the polls that were still
  // on their way when the host's script ended, so only its last wait is longer.
  const std::string record = ReadText(pair.hostFolder / "record.txt");
  auto withoutLastWait = [](std::string text) { return text.substr(0, text.rfind("wait ")); };
  EXPECT_EQ(withoutLastWait(record), withoutLastWait(ReadText(pair.guestFolder / "record.txt")));
  std::filesystem::path replayFolder = SideFolder(pair.hostFolder.parent_path(), "replay");
  WriteText(replayFolder / "replay.txt", WithDumps(record, Dumps(steps)));
  GameProcess replay(replayFolder, {"--headless", "--script", "replay.txt"});
  EXPECT_EQ(replay.Wait(), 0) << replay.Err();
  for (const auto& [poll, name] : Dumps(steps)) {
    const std::string host = ReadText(pair.hostFolder / name);
    ASSERT_FALSE(host.empty()) << name << " at poll " << poll;
    EXPECT_EQ(host, ReadText(pair.guestFolder / name)) << name << ": host and guest differ";
    EXPECT_EQ(host, ReadText(replayFolder / name)) << name << ": the replay differs";
  }
}

// What each side's keys did in MatchSteps, from one side's dumps in `folder`: the guest's paddle
// keys steered player 2, the host's player 1.
inline void ExpectTheMatchPlayedOut(const std::filesystem::path& folder) {
  struct Expected {
    const char* dump;
    int row;  // of the text grid, from 1
    const char* text;
    const char* field;
    float value;
  } expected[] = {
      {"serve1.json", 2, "Player 1 has the ball!", "ballHolder", 1},
      {"miss1.json", 11, "PLAYER 2 MISSED THE BALL!", "p1Goals", 1},
      {"miss2.json", 11, "PLAYER 1 MISSED THE BALL!", "p2Goals", 1},
      {"question1.json", 12, "Exit to main menu? (Y/N)", "roundNo", 2},
      {"miss3.json", 11, "PLAYER 1 MISSED THE BALL!", "p2Goals", 2},
      {"result.json", 11, "GAME OVER! Player 2 is the winner!", "roundNo", 4},
      {"title.json", 2, "1 Player", "menuChoice", 1},
  };
  for (const Expected& e : expected) {
    const nlohmann::json dump = Json(folder / e.dump);
    ASSERT_TRUE(dump.is_object()) << e.dump;
    EXPECT_NE(dump["text"][e.row - 1].get<std::string>().find(e.text), std::string::npos)
        << e.dump << " row " << e.row << ": " << dump["text"][e.row - 1];
    EXPECT_EQ(dump[e.field], e.value) << e.dump << " " << e.field;
  }
}

}  // namespace velmora::testing
