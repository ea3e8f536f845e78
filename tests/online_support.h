#pragma once
// What the online connection's tests pass between the two sides instead of a room on the
// rendezvous: a pair of signal channels in one process, or one over a local socket between two
// processes; the stream of datagrams of keys the tests measure the connection with; and the
// servers of a test's own on the loopback (the rendezvous, and the relay where asked), with a
// listener of the room's topics.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/net/transport.h"
#include "platform/online/mqtt_client.h"
#include "platform/online/room_code.h"
#include "platform/online/signalling.h"

namespace velmora::testing {

using online::Signal;
using online::SignalChannel;

// Two signal channels in one process: what one sends, the other receives.
class LoopSignals : public SignalChannel {
 public:
  struct Queue {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Signal> signals;
  };
  LoopSignals(std::shared_ptr<Queue> in, std::shared_ptr<Queue> out)
      : in_(std::move(in)), out_(std::move(out)) {}
  void Send(const Signal& signal) override {
    {
      std::lock_guard<std::mutex> guard(out_->lock);
      out_->signals.push_back(signal);
    }
    out_->changed.notify_all();
  }
  std::optional<Signal> Receive(int timeoutMs) override {
    std::unique_lock<std::mutex> guard(in_->lock);
    if (!in_->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                               [&] { return !in_->signals.empty(); }))
      return std::nullopt;
    Signal signal = in_->signals.front();
    in_->signals.pop_front();
    return signal;
  }
  bool Open() const override { return true; }

 private:
  std::shared_ptr<Queue> in_, out_;
};

inline std::pair<std::unique_ptr<SignalChannel>, std::unique_ptr<SignalChannel>> SignalPair() {
  auto a = std::make_shared<LoopSignals::Queue>(), b = std::make_shared<LoopSignals::Queue>();
  return {std::make_unique<LoopSignals>(a, b), std::make_unique<LoopSignals>(b, a)};
}

// The servers of one test: tests/online_servers.sh, run with its standard input on a pipe that
// this closes when the test ends, which stops them. The rendezvous alone unless `withRelay`;
// with `tls`, the rendezvous has a TLS listener too.
class Rendezvous {
 public:
  explicit Rendezvous(bool withRelay = false, bool tls = false) {
    int input[2];
    int output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(input[0], 0);
      dup2(output[1], 1);
      const std::string script = std::string(VELMORA_SOURCE_DIR) + "/tests/online_servers.sh";
      std::vector<const char*> argv = {"bash", script.c_str()};
      if (!withRelay) argv.push_back("--rendezvous-only");
      if (tls) argv.push_back("--tls");
      argv.push_back(nullptr);
      execv("/bin/bash", const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    toScript_ = input[1];
    fromScript_ = fdopen(output[0], "r");
    ReadUntil("ready");
  }
  ~Rendezvous() {
    if (toScript_ >= 0) close(toScript_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    if (fromScript_ != nullptr) std::fclose(fromScript_);
  }
  Rendezvous(const Rendezvous&) = delete;
  Rendezvous& operator=(const Rendezvous&) = delete;

  // mqtt://127.0.0.1:PORT, empty when the broker did not start.
  std::string Url() const { return Value("VELMORA_RENDEZVOUS"); }
  online::BrokerAddress Address() const { return *online::ReadRendezvousUrl(Url()); }
  // turn://USER:PASS@127.0.0.1:PORT, empty without the relay.
  std::string Relay() const { return Value("VELMORA_RELAY"); }
  // mqtts://127.0.0.1:PORT (with `tls`), and the file of the authority that signed its
  // certificate.
  std::string TlsUrl() const { return Value("VELMORA_RENDEZVOUS_TLS"); }
  std::string TlsAuthority() const { return Value("VELMORA_TLS_CA"); }
  // Ends the broker at once, as a machine that goes away would.
  void Kill() const { kill(std::stoi(Value("VELMORA_MOSQUITTO_PID")), SIGKILL); }
  // Stops the broker as its operator does (SIGTERM to its process); whether it stopped.
  bool Stop() { return Tell("stop-rendezvous") == "stopped"; }
  // Starts it again on the same ports, with nothing kept from before; whether it runs.
  bool Start() { return Tell("start-rendezvous") == "ready"; }
  // One of the KEY=VALUE lines of online_servers.sh; "" when it did not say it.
  std::string Value(const std::string& name) const {
    const auto found = values_.find(name);
    return found == values_.end() ? std::string() : found->second;
  }

 private:
  // Reads the script's lines into the values until `last` (or "failed", or the end); the last
  // line read.
  std::string ReadUntil(const std::string& last) {
    char line[4096];
    while (fromScript_ != nullptr && std::fgets(line, sizeof line, fromScript_) != nullptr) {
      std::string text = line;
      while (!text.empty() && text.back() == '\n') text.pop_back();
      if (text == last || text == "failed") return text;
      const std::size_t equals = text.find('=');
      if (equals != std::string::npos) values_[text.substr(0, equals)] = text.substr(equals + 1);
    }
    return {};
  }
  // Sends `command` to the script; the line it ended its answer with.
  std::string Tell(const std::string& command) {
    const std::string line = command + "\n";
    if (toScript_ < 0 ||
        write(toScript_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      return {};
    }
    return ReadUntil(command == "stop-rendezvous" ? "stopped" : "ready");
  }

  pid_t pid_ = -1;
  int toScript_ = -1;
  FILE* fromScript_ = nullptr;
  std::map<std::string, std::string> values_;
};

// A client of the room that is not a player: it listens to the room's topics and puts its own
// bytes there, as anyone who knows the code, or a recording of the room's traffic, could.
inline std::unique_ptr<online::MqttClient> Snoop(const Rendezvous& rendezvous,
                                                 const std::string& roomId,
                                                 const std::vector<std::string>& topics) {
  auto client = std::make_unique<online::MqttClient>(roomId);
  if (client->Connect(rendezvous.Address(), std::chrono::seconds(5))) return nullptr;
  for (const std::string& topic : topics) {
    if (!client->Subscribe(topic, std::chrono::seconds(5))) return nullptr;
  }
  return client;
}

inline std::string RoomTopic(const online::RoomKeys& keys, const std::string& leaf) {
  return "velmora/room/" + keys.roomId + "/" + leaf;
}

// Whether the broker still keeps a room's opening message: a new subscriber would get it.
inline bool KeepsOpenMessage(const Rendezvous& rendezvous, const online::RoomKeys& keys) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    auto client = Snoop(rendezvous, keys.roomId, {RoomTopic(keys, "open")});
    if (!client) return true;
    if (!client->Next(std::chrono::milliseconds(200))) return false;
  }
  return true;
}

// A cable on the loopback address between the players and the broker, to be cut as a network
// that blinks is: the players' end of each connection goes at once, while the broker's end
// stays open, so the broker still thinks the players are there.
class Cable {
 public:
  explicit Cable(const online::BrokerAddress& broker) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    broker_.sin_family = AF_INET;
    broker_.sin_port = htons(static_cast<std::uint16_t>(broker.port));
    ::inet_pton(AF_INET, broker.host.c_str(), &broker_.sin_addr);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~Cable() {
    Do(Order::kEnd);
    if (thread_.joinable()) thread_.join();
    for (const auto& [player, broker] : pairs_) {
      ::close(player);
      ::close(broker);
    }
    for (const int broker : held_) ::close(broker);
    ::close(listener_);
  }
  Cable(const Cable&) = delete;
  Cable& operator=(const Cable&) = delete;

  // mqtt://127.0.0.1:PORT, through the cable; empty when it could not listen.
  std::string Url() const {
    return port_ == 0 ? std::string() : "mqtt://127.0.0.1:" + std::to_string(port_);
  }
  // Closes the players' end of every connection, and turns new ones away until Mend; the
  // broker's ends are held open.
  void Cut() { Do(Order::kCut); }
  // Lets connections through again.
  void Mend() { Do(Order::kMend); }
  // Closes the broker's ends held since the cut, as the players' machines answer the broker
  // with a reset once their network is back.
  void DropHeld() { Do(Order::kDropHeld); }

 private:
  enum class Order { kNone, kCut, kMend, kDropHeld, kEnd };

  // Has the cable's thread carry out `order`, and waits until it did.
  void Do(Order order) {
    if (!thread_.joinable()) return;
    std::unique_lock lock(mutex_);
    order_ = order;
    done_.wait(lock, [&] { return order_ == Order::kNone; });
  }

  void Run() {
    for (;;) {
      std::vector<pollfd> watched = {{listener_, POLLIN, 0}};
      for (const auto& [player, broker] : pairs_) {
        watched.push_back({player, POLLIN, 0});
        watched.push_back({broker, POLLIN, 0});
      }
      ::poll(watched.data(), watched.size(), 10);
      if (watched[0].revents & POLLIN) Accept();
      for (std::size_t i = 1; i < watched.size(); ++i) {
        if (watched[i].revents == 0) continue;
        const std::size_t pair = (i - 1) / 2;
        const bool fromPlayer = (i - 1) % 2 == 0;
        auto& [player, broker] = pairs_[pair];
        if (!Pass(fromPlayer ? player : broker, fromPlayer ? broker : player)) {
          ::close(player);
          ::close(broker);
          player = broker = -1;
        }
      }
      pairs_.erase(std::remove_if(pairs_.begin(), pairs_.end(),
                                  [](const auto& pair) { return pair.first < 0; }),
                   pairs_.end());
      std::lock_guard lock(mutex_);
      switch (order_) {
        case Order::kNone:
          continue;
        case Order::kCut:
          cut_ = true;
          for (const auto& [player, broker] : pairs_) {
            ::close(player);
            held_.push_back(broker);
          }
          pairs_.clear();
          break;
        case Order::kMend:
          cut_ = false;
          break;
        case Order::kDropHeld:
          for (const int broker : held_) ::close(broker);
          held_.clear();
          break;
        case Order::kEnd:
          order_ = Order::kNone;
          done_.notify_all();
          return;
      }
      order_ = Order::kNone;
      done_.notify_all();
    }
  }

  // A player's new connection: through to the broker, or closed at once while cut.
  void Accept() {
    const int player = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (player < 0) return;
    bool cut = false;
    {
      std::lock_guard lock(mutex_);
      cut = cut_;
    }
    const int broker = cut ? -1 : ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (broker < 0 ||
        ::connect(broker, reinterpret_cast<const sockaddr*>(&broker_), sizeof broker_) != 0) {
      if (broker >= 0) ::close(broker);
      ::close(player);
      return;
    }
    pairs_.emplace_back(player, broker);
  }

  // Passes what `from` has to `to`; false once either end has gone.
  static bool Pass(int from, int to) {
    char buffer[16384];
    const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    for (ssize_t sent = 0; sent < n;) {
      const ssize_t more = ::send(to, buffer + sent, n - sent, MSG_NOSIGNAL);
      if (more <= 0) return false;
      sent += more;
    }
    return true;
  }

  int listener_ = -1;
  int port_ = 0;
  sockaddr_in broker_{};
  std::thread thread_;
  std::vector<std::pair<int, int>> pairs_;  // each connection's player and broker ends
  std::vector<int> held_;                   // the broker's ends of connections that were cut
  std::mutex mutex_;
  std::condition_variable done_;
  Order order_ = Order::kNone;
  bool cut_ = false;
};

// Signals over a connected stream socket, one line each: the kind, the media line and the
// text, with its line ends escaped.
class SocketSignals : public SignalChannel {
 public:
  explicit SocketSignals(int fd) : fd_(fd) {}
  ~SocketSignals() override {
    if (fd_ >= 0) ::close(fd_);
  }
  void Send(const Signal& signal) override {
    const std::string& text =
        signal.kind == Signal::Kind::kCandidate ? signal.candidate : signal.sdp;
    std::string line =
        std::to_string(static_cast<int>(signal.kind)) + " " + std::to_string(signal.mline) + " ";
    for (char c : text) {
      if (c == '\\')
        line += "\\\\";
      else if (c == '\n')
        line += "\\n";
      else if (c == '\r')
        line += "\\r";
      else
        line += c;
    }
    line += '\n';
    for (std::size_t sent = 0; sent < line.size();) {
      const ssize_t n = ::send(fd_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }
  std::optional<Signal> Receive(int timeoutMs) override {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (std::optional<Signal> signal = Take()) return signal;
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      pollfd wait{fd_, POLLIN, 0};
      if (!open_ || left.count() < 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0)
        return std::nullopt;
      char buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        open_ = false;
        return std::nullopt;
      }
      buffered_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  bool Open() const override { return open_; }

 private:
  std::optional<Signal> Take() {
    const std::size_t end = buffered_.find('\n');
    if (end == std::string::npos) return std::nullopt;
    const std::string line = buffered_.substr(0, end);
    buffered_.erase(0, end + 1);
    Signal signal;
    const std::size_t first = line.find(' '), second = line.find(' ', first + 1);
    signal.kind = static_cast<Signal::Kind>(std::stoi(line.substr(0, first)));
    signal.mline = std::stoi(line.substr(first + 1, second - first - 1));
    std::string text;
    for (std::size_t i = second + 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        const char c = line[++i];
        text += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
      } else {
        text += line[i];
      }
    }
    (signal.kind == Signal::Kind::kCandidate ? signal.candidate : signal.sdp) = text;
    return signal;
  }

  int fd_;
  bool open_ = true;
  std::string buffered_;
};

// The host's end of the signals: listens on the socket `path` and takes the one connection.
inline int AcceptSignals(const std::string& path) {
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  ::unlink(path.c_str());
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener, 1) != 0) {
    ::close(listener);
    return -1;
  }
  const int fd = ::accept(listener, nullptr, nullptr);
  ::close(listener);
  return fd;
}

// The guest's end: connects to the socket `path`, trying for up to `seconds` while the host
// starts.
inline int ConnectSignals(const std::string& path, double seconds = 20) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  while (std::chrono::steady_clock::now() < end) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

// What one side of a stream of datagrams saw.
struct DatagramFigures {
  int sent = 0;
  int received = 0;  // of the other side's
  int answered = 0;  // of this side's, answered by the other
  double p50Ms = 0;  // round trips of the answered ones
  double p99Ms = 0;
};

// Sends `count` datagrams the size of a packet of keys at `rate` a second through `transport`,
// answering each of the other side's at once with an acknowledgement as the lockstep's, and
// measures the round trip of each answered one. Listens on for a second after the last.
inline DatagramFigures ExchangeDatagrams(net::Transport& transport, int count, int rate) {
  using Clock = std::chrono::steady_clock;
  DatagramFigures figures;
  std::map<std::uint32_t, Clock::time_point> sentAt;
  std::vector<double> trips;
  std::vector<bool> heard(count + 1, false);
  const Clock::time_point start = Clock::now();
  const auto interval = std::chrono::duration<double>(1.0 / rate);
  Clock::time_point stop = Clock::time_point::max();
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (figures.sent < count) {
      const auto due = start + std::chrono::duration_cast<Clock::duration>(interval * figures.sent);
      if (now >= due) {
        const auto sequence = static_cast<std::uint32_t>(++figures.sent);
        // The keys of the last four polls, one of them with a key: a packet as play sends.
        net::Keys keys{0, sequence, {{"a"}, {}, {}, {}}, 0, 0};
        sentAt[sequence] = now;
        transport.SendUnreliable(keys);
        if (figures.sent == count) stop = now + std::chrono::seconds(1);
        continue;
      }
    }
    if (now >= stop) break;
    const auto next =
        figures.sent < count
            ? start + std::chrono::duration_cast<Clock::duration>(interval * figures.sent)
            : stop;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count();
    std::optional<net::Event> event = transport.Receive(static_cast<int>(std::max<long>(0, wait)));
    if (!event || event->kind != net::Event::Kind::kMessage) continue;
    const net::Keys* keys = std::get_if<net::Keys>(&event->message);
    if (!keys) continue;
    if (!keys->polls.empty()) {
      if (keys->first <= static_cast<std::uint32_t>(count) && !heard[keys->first]) {
        heard[keys->first] = true;
        ++figures.received;
      }
      transport.SendUnreliable(net::Keys{keys->first, 1, {}, 0, 0});
    } else if (auto found = sentAt.find(keys->ack); found != sentAt.end()) {
      trips.push_back(
          std::chrono::duration<double, std::milli>(Clock::now() - found->second).count());
      sentAt.erase(found);
      ++figures.answered;
    }
  }
  std::sort(trips.begin(), trips.end());
  if (!trips.empty()) {
    figures.p50Ms = trips[trips.size() / 2];
    figures.p99Ms = trips[std::min(trips.size() - 1, trips.size() * 99 / 100)];
  }
  return figures;
}

inline std::string Describe(const DatagramFigures& f) {
  char text[200];
  std::snprintf(text, sizeof text,
                "sent %d, received %d of the other's, %d answered; round trip p50 %.2f ms, p99 "
                "%.2f ms",
                f.sent, f.received, f.answered, f.p50Ms, f.p99Ms);
  return text;
}

}  // namespace velmora::testing
