#include "platform/online/rendezvous.h"

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/online/mqtt_client.h"
#include "platform/online/room_messages.h"

namespace velmora::online {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long the broker has to answer a connection, a subscription or a published message.
constexpr milliseconds kBrokerAnswer{5000};
// How often the waiting player hears from us.
constexpr milliseconds kWaitStep{20};
// How long a host that is ending waits for the broker to take its room's closing.
constexpr milliseconds kClosingAnswer{1000};
// How often a rendezvous that went is tried again: a broker restarting is back within a few
// seconds, and a player who waits should not wait longer than that for us to notice.
constexpr milliseconds kRetry{1000};
// How often a guest asks again to join until the host answers: a join can go while the host's
// own connection is away (the broker hands it to a connection that is gone), and the host, back
// within a second or two, should not make the guest wait long.
constexpr milliseconds kAskAgain{1000};

std::string Topic(const RoomKeys& keys, const std::string& leaf) {
  return "velmora/room/" + keys.roomId + "/" + leaf;
}

std::int64_t UnixNow() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

// One side's presence in a room: its connection, its session and numbering, what it took from
// the other side, and the signals waiting to be received. The connection's thread hands every
// message to the role's handler; the player's thread waits on the results.
class RoomSession : public RoomChannel {
 public:
  RoomSession(const RoomKeys& keys, const RendezvousOptions& options)
      : keys_(keys),
        url_(options.url),
        offline_(std::chrono::seconds(options.offlineSeconds)),
        session_(NewSession()),
        client_(keys.roomId) {}
  ~RoomSession() override { client_.Disconnect(); }

  void Send(const Signal& signal) override {
    RoomMessage message;
    message.sdp = signal.sdp;
    switch (signal.kind) {
      case Signal::Kind::kOffer:
        message.type = MessageType::kOffer;
        break;
      case Signal::Kind::kAnswer:
        message.type = MessageType::kAnswer;
        break;
      case Signal::Kind::kCandidate:
        message.type = MessageType::kCandidate;
        message.candidate = signal.candidate;
        message.mline = signal.mline;
        break;
      case Signal::Kind::kBye:
        message.type = MessageType::kBye;
        break;
    }
    std::string peer;
    std::string topic;
    {
      std::lock_guard lock(mutex_);
      peer = peer_;
      topic = peerTopic_;
    }
    SendTo(topic, peer, message);
  }

  std::optional<Signal> Receive(int timeoutMs) override {
    // A connection that goes says so on its own side, so the wait looks at it every step.
    const Clock::time_point deadline = Clock::now() + milliseconds(timeoutMs);
    std::unique_lock lock(mutex_);
    while (signals_.empty() && !client_.Lost() && Clock::now() < deadline) {
      changed_.wait_until(lock, std::min(deadline, Clock::now() + kWaitStep));
    }
    if (signals_.empty()) return std::nullopt;
    Signal signal = std::move(signals_.front());
    signals_.pop_front();
    return signal;
  }

  bool Open() const override { return !client_.Lost(); }

  int Dropped() const override {
    std::lock_guard lock(mutex_);
    return dropped_;
  }

 protected:
  // `message` sealed as this session's next, for `to` when named.
  std::vector<std::uint8_t> Seal(const std::string& to, RoomMessage message) {
    {
      std::lock_guard lock(mutex_);
      message.seq = ++seq_;
    }
    message.from = session_;
    message.to = to;
    return SealMessage(keys_.signalKey, message);
  }

  // Seals `message` as this session's next and publishes it on `topic`, for `to` when named.
  bool SendTo(const std::string& topic, const std::string& to, RoomMessage message,
              bool retain = false, milliseconds wait = milliseconds(0)) {
    std::optional<int> mid;
    {
      // Numbered and queued in one step: the connection's thread answers joins while the
      // player's thread sends the offer, and a receiver takes a message only when its number
      // is above the last one it took, so they must go out in the order of their numbers.
      std::lock_guard order(sendOrder_);
      mid = client_.Queue(topic, Seal(to, std::move(message)), retain);
    }
    return mid && (wait.count() <= 0 || client_.Acknowledged(*mid, wait));
  }

  // What the role does again on a new connection after the last one went (on the
  // connection's thread, without waiting): the room's subscriptions are made again before.
  virtual void Returned() {}

  // The message in `payload` when it is a good one, new, and not our own; counted as dropped
  // otherwise. Called with the mutex held.
  std::optional<RoomMessage> Take(const BrokerMessage& payload) {
    std::optional<RoomMessage> message = OpenMessage(keys_.signalKey, payload.payload);
    if (!message || message->from == session_ ||
        (!message->to.empty() && message->to != session_) || !replays_.Take(*message)) {
      ++dropped_;
      return std::nullopt;
    }
    return message;
  }

  // Queues a signal from the other player. Called with the mutex held.
  void Queue(const RoomMessage& message) {
    Signal signal;
    switch (message.type) {
      case MessageType::kOffer:
        signal.kind = Signal::Kind::kOffer;
        break;
      case MessageType::kAnswer:
        signal.kind = Signal::Kind::kAnswer;
        break;
      case MessageType::kCandidate:
        signal.kind = Signal::Kind::kCandidate;
        break;
      default:
        signal.kind = Signal::Kind::kBye;
        break;
    }
    signal.sdp = message.sdp;
    signal.candidate = message.candidate;
    signal.mline = message.mline;
    signals_.push_back(std::move(signal));
  }

  // Waits for `done` (checked with the mutex held) until `deadline`, telling `waiting` every
  // step. With a `renew`, the time while the rendezvous is away does not count, and a new
  // connection gives `renew` again from its start. Whether it came.
  template <typename Done>
  bool WaitFor(Done done, Clock::time_point deadline, const RoomWaiting& waiting,
               const std::vector<std::string>& lines, Clock::duration renew = {}) {
    std::vector<std::string> awayLines = lines;
    awayLines.insert(awayLines.end(), {"", "Lost the rendezvous; connecting again..."});
    int returns = client_.Reconnections();
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        const Clock::time_point step = std::min(deadline, Clock::now() + kWaitStep);
        if (changed_.wait_until(lock, step, [&] { return done() || client_.Lost(); })) {
          return done();
        }
      }
      const bool away = client_.Away();
      const int now = client_.Reconnections();
      if (renew.count() > 0 && (away || now != returns)) {
        deadline = std::max(deadline, Clock::now() + renew);
      }
      returns = now;
      if (Clock::now() >= deadline) return false;
      if (waiting) waiting(away ? awayLines : lines);
    }
  }

  // Connects, subscribes to `topics` and says why when that failed. A connection that goes
  // later is made again (until the players are paired) with the same subscriptions.
  std::optional<std::string> Enter(const std::vector<std::string>& topics) {
    const std::optional<BrokerAddress> address = ReadRendezvousUrl(url_);
    if (!address) {
      return "the rendezvous " + url_ +
             " is not an mqtt://HOST[:PORT] or mqtts://HOST[:PORT] "
             "address";
    }
    client_.KeepConnecting(offline_, kRetry, [this, topics] {
      for (const std::string& topic : topics) client_.Subscribe(topic, milliseconds(0));
      Returned();
    });
    if (const auto failed = client_.Connect(*address, kBrokerAnswer)) {
      // Nothing of the room went to a broker that could not prove it is the one asked for.
      const std::string certificate = client_.CertificateProblem();
      if (!certificate.empty())
        return "the rendezvous at " + url_ + " is not trusted: " + certificate;
      return "could not reach the rendezvous at " + url_ + " (" + *failed + ")";
    }
    for (const std::string& topic : topics) {
      if (!client_.Subscribe(topic, kBrokerAnswer)) return Lost("could not enter the room");
    }
    return std::nullopt;
  }

  // The line for a connection to the rendezvous that went while `doing`.
  std::string Lost(const std::string& doing) const {
    if (!client_.Lost()) return doing + " at the rendezvous " + url_;
    return "lost the rendezvous at " + url_ + " while " + doing + " (" + client_.LostReason() + ")";
  }

  // Paired: from now on the room's connection going is the end of it, as the other player
  // waits on it for the connection's set-up.
  void StopReconnecting() { client_.StopReconnecting(); }

  RoomKeys keys_;
  std::string url_;
  milliseconds offline_;
  std::string session_;
  MqttClient client_;
  std::string peerTopic_;
  std::mutex sendOrder_;  // held while a message is numbered and queued, never while waiting
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string peer_;  // the other player's session, once known
  Replays replays_;
  std::uint64_t seq_ = 0;
  int dropped_ = 0;
  std::deque<Signal> signals_;
};

// The host's side: the room's opening message, kept by the broker for the guest to find, and
// the first guest's join.
class HostSession : public RoomSession {
 public:
  using RoomSession::RoomSession;
  // The connection's thread calls into this class: it ends before the class does.
  ~HostSession() override { client_.Disconnect(); }

  Room OpenUnder(const std::string& code, int lifetimeSeconds, const std::string& version,
                 const std::function<void(const std::string&)>& opened,
                 const RoomWaiting& waiting) {
    Room room;
    room.code = code;
    const std::string openTopic = Topic(keys_, "open");
    // A host that vanishes without a word still closes its room: the broker then empties the
    // kept opening message in our place.
    client_.SetWill(openTopic, {}, true);
    client_.SetHandler([this](const BrokerMessage& message) { Hear(message); });
    if (const auto failed = Enter({Topic(keys_, "host")})) {
      room.error = *failed;
      return room;
    }
    RoomMessage open;
    open.type = MessageType::kOpen;
    open.expires = UnixNow() + lifetimeSeconds;
    open.version = version;
    const std::vector<std::uint8_t> sealed = Seal("", open);
    {
      std::lock_guard lock(mutex_);
      openPayload_ = sealed;
    }
    if (!client_.Publish(openTopic, sealed, true, kBrokerAnswer)) {
      room.error = Lost("opening room " + code);
      return room;
    }
    if (opened) opened(code);
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(lifetimeSeconds);
    const std::vector<std::string> lines = {"Waiting for player 2...", "", "Room code: " + code};
    try {
      WaitFor([&] { return !peer_.empty(); }, deadline, waiting, lines);
    } catch (...) {
      // The program is ending while it waits (a signal, the window closed). Saying goodbye to
      // the broker sends no will, so the room is closed here, or a guest would find it and
      // wait in vain for an answer.
      client_.Publish(openTopic, {}, true, kClosingAnswer);
      throw;
    }
    bool joined = false;
    {
      // A guest who joined just as the time ran out has the room: the welcome is on its way.
      std::lock_guard lock(mutex_);
      joined = !peer_.empty();
      closed_ = !joined;
    }
    if (!joined) {
      if (client_.Lost()) {
        room.error = Lost("waiting for player 2 in room " + code);
        return room;
      }
      client_.Publish(openTopic, {}, true, kBrokerAnswer);
      const bool minutes = lifetimeSeconds % 60 == 0;
      const int count = minutes ? lifetimeSeconds / 60 : lifetimeSeconds;
      room.error = "nobody joined room " + code + " in " + std::to_string(count) +
                   (minutes ? " minute" : " second") + (count == 1 ? "" : "s");
      return room;
    }
    StopReconnecting();
    room.status = 0;
    return room;
  }

 private:
  // The broker may have lost the kept opening message (restarted), or emptied it with our
  // will (it let our last connection go, or the new one took its place): the same message
  // again, with the same expiry, keeps the room findable.
  void Returned() override {
    std::vector<std::uint8_t> open;
    {
      std::lock_guard lock(mutex_);
      if (!peer_.empty() || closed_) return;
      open = openPayload_;
    }
    client_.Publish(Topic(keys_, "open"), open, true);
  }

  // Every message to the host, on the connection's thread.
  void Hear(const BrokerMessage& payload) {
    std::unique_lock lock(mutex_);
    std::optional<RoomMessage> message = Take(payload);
    if (!message) return;
    switch (message->type) {
      case MessageType::kJoin:
        if (peer_.empty() && !closed_) {
          // The first guest gets the room; its code is used up, so the broker forgets the
          // opening message and no one else finds the room.
          peer_ = message->from;
          peerTopic_ = Topic(keys_, "guest/" + peer_);
          lock.unlock();
          RoomMessage welcome;
          welcome.type = MessageType::kWelcome;
          SendTo(peerTopic_, message->from, welcome);
          client_.Publish(Topic(keys_, "open"), {}, true);
          changed_.notify_all();
        } else if (message->from == peer_) {
          // Our guest asks again until it hears our welcome, which may have gone with its
          // connection or ours: welcomed again, still the one guest, and nothing else is sent.
          lock.unlock();
          RoomMessage welcome;
          welcome.type = MessageType::kWelcome;
          SendTo(peerTopic_, message->from, welcome);
        } else if (!closed_) {
          lock.unlock();
          RoomMessage full;
          full.type = MessageType::kFull;
          SendTo(Topic(keys_, "guest/" + message->from), message->from, full);
        }
        return;
      case MessageType::kAnswer:
      case MessageType::kCandidate:
      case MessageType::kBye:
        if (message->from == peer_) {
          Queue(*message);
          lock.unlock();
          changed_.notify_all();
          return;
        }
        break;
      default:
        break;
    }
    ++dropped_;
  }

  bool closed_ = false;                    // the room ran out of time before anyone joined
  std::vector<std::uint8_t> openPayload_;  // the room's opening message, sealed
};

// The guest's side: finds the room's opening message, asks to join and hears the answer.
class GuestSession : public RoomSession {
 public:
  using RoomSession::RoomSession;
  ~GuestSession() override { client_.Disconnect(); }

  Room Join(const std::string& code, int findSeconds, const RoomWaiting& waiting) {
    Room room;
    room.code = code;
    peerTopic_ = Topic(keys_, "host");
    client_.SetHandler([this](const BrokerMessage& message) { Hear(message); });
    // Our own topic first, so that no answer can come before we listen for it.
    if (const auto failed = Enter({Topic(keys_, "guest/" + session_), Topic(keys_, "open")})) {
      room.error = *failed;
      return room;
    }
    const std::string missing = "no open room " + code + " (mistyped, expired or already joined)";
    const std::vector<std::string> lines = {"Looking for room " + code + "..."};
    const std::chrono::seconds find(findSeconds);
    Clock::time_point deadline = Clock::now() + find;
    if (!WaitFor([&] { return !peer_.empty(); }, deadline, waiting, lines, find)) {
      room.error = client_.Lost() ? Lost("looking for room " + code) : missing;
      return room;
    }
    std::string host;
    {
      std::lock_guard lock(mutex_);
      host = peer_;
      if (expires_ <= UnixNow()) {
        room.error = missing;
        return room;
      }
    }
    {
      std::lock_guard lock(mutex_);
      joining_ = true;
    }
    // A join that could not go out because the connection just went is sent again once it is
    // back (Returned), and every second after.
    if (!Ask(host) && client_.Lost()) {
      room.error = Lost("joining room " + code);
      return room;
    }
    // Asked again (a new message, same session) until the host answers or the time runs out;
    // the host welcomes its guest again each time, and turns anyone else away.
    Clock::time_point askAt = Clock::now() + kAskAgain;
    const RoomWaiting asking = [&](const std::vector<std::string>& lines) {
      if (Clock::now() >= askAt) {
        // While the rendezvous is away the join waits for the new connection (Returned).
        if (!client_.Away()) Ask(host);
        askAt = Clock::now() + kAskAgain;
      }
      if (waiting) waiting(lines);
    };
    deadline = Clock::now() + find;
    if (!WaitFor([&] { return answer_.has_value(); }, deadline, asking,
                 {"Joining room " + code + "..."}, find)) {
      room.error = client_.Lost() ? Lost("joining room " + code) : missing;
      return room;
    }
    if (*answer_ == MessageType::kFull) {
      room.error = "room " + code + " is already playing";
      return room;
    }
    StopReconnecting();
    room.status = 0;
    return room;
  }

 private:
  // Asks the host of `host`'s session to let us in.
  bool Ask(const std::string& host) {
    RoomMessage join;
    join.type = MessageType::kJoin;
    return SendTo(peerTopic_, host, join);
  }

  // Our join or the host's answer may have gone with the last connection: asked again. Before
  // the join, the room's opening message comes again with the subscription.
  void Returned() override {
    std::string host;
    {
      std::lock_guard lock(mutex_);
      if (!joining_ || answer_) return;
      host = peer_;
    }
    Ask(host);
  }

  // Every message to the guest, on the connection's thread.
  void Hear(const BrokerMessage& payload) {
    std::unique_lock lock(mutex_);
    // The host emptying its opening message is no message, nor is the host putting the same
    // one back after its connection went.
    if (payload.topic == Topic(keys_, "open") &&
        (payload.payload.empty() || payload.payload == open_)) {
      return;
    }
    std::optional<RoomMessage> message = Take(payload);
    if (!message) return;
    const bool fromHost = !peer_.empty() && message->from == peer_;
    if (payload.topic == Topic(keys_, "open")) {
      if (message->type == MessageType::kOpen && peer_.empty()) {
        peer_ = message->from;
        expires_ = message->expires;
        open_ = payload.payload;
        lock.unlock();
        changed_.notify_all();
        return;
      }
    } else if (fromHost) {
      switch (message->type) {
        case MessageType::kWelcome:
        case MessageType::kFull:
          if (!answer_) answer_ = message->type;
          lock.unlock();
          changed_.notify_all();
          return;
        case MessageType::kOffer:
        case MessageType::kCandidate:
        case MessageType::kBye:
          Queue(*message);
          lock.unlock();
          changed_.notify_all();
          return;
        default:
          break;
      }
    }
    ++dropped_;
  }

  std::int64_t expires_ = 0;
  std::vector<std::uint8_t> open_;  // the room's opening message, as the host sealed it
  bool joining_ = false;            // we asked the host to let us in
  std::optional<MessageType> answer_;
};

}  // namespace

Room OpenRoom(const RendezvousOptions& options,
              const std::function<void(const std::string&)>& opened, const RoomWaiting& waiting) {
  const std::string code = MakeRoomCode();
  std::optional<RoomKeys> keys = DeriveRoomKeys(code);
  if (!keys) {
    Room room;
    room.error = "could not make the keys of a room (out of memory?)";
    return room;
  }
  auto session = std::make_unique<HostSession>(*keys, options);
  const int lifetime = options.roomSeconds > 0 ? options.roomSeconds : options.roomMinutes * 60;
  Room room = session->OpenUnder(code, lifetime, options.version, opened, waiting);
  room.keys = std::move(keys);
  if (room.status == 0) room.channel = std::move(session);
  return room;
}

Room JoinRoom(const RendezvousOptions& options, const std::string& code,
              const RoomWaiting& waiting) {
  std::optional<RoomKeys> keys = DeriveRoomKeys(code);
  if (!keys) {
    Room room;
    room.code = code;
    room.error = code + " is not a room code";
    return room;
  }
  auto session = std::make_unique<GuestSession>(*keys, options);
  Room room = session->Join(*ReadRoomCode(code), options.findSeconds, waiting);
  room.keys = std::move(keys);
  if (room.status == 0) room.channel = std::move(session);
  return room;
}

}  // namespace velmora::online
