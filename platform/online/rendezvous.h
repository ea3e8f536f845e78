#pragma once
// Meeting in a room on the rendezvous (an MQTT broker): the host opens a room under a fresh
// code and waits for one guest; the guest joins by the code. Every message is sealed with the
// room's key, so the broker and anyone else on it see only the room's name and sealed bytes;
// once paired, the two pass their connection's set-up through the room (signalling.h).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/online/room_code.h"
#include "platform/online/signalling.h"

namespace velmora::online {

// Where the rendezvous is and how long a room stays open.
struct RendezvousOptions {
  std::string url;       // mqtt://HOST[:PORT] or mqtts://HOST[:PORT]
  std::string version;   // the game's version text, in the room's opening message
  int roomMinutes = 10;  // host: how long the code stays open for a guest
  int findSeconds = 5;   // guest: how long to look for the room before giving up
  int roomSeconds = 0;   // host: when above zero, the room's lifetime in seconds instead (tests)
  // How long a player waiting in a room lets the rendezvous be away (a broker restarted, a
  // network that blinked) while connecting to it again every second: as long as the game lets
  // the other player be silent before giving it up.
  int offlineSeconds = 30;
};

// The room's side of a pairing: the signals to and from the other player, sealed and checked.
class RoomChannel : public SignalChannel {
 public:
  // How many messages the room dropped: unsealed, malformed, replayed or from strangers.
  virtual int Dropped() const = 0;
};

// A room both players are in, or why not.
struct Room {
  std::unique_ptr<RoomChannel> channel;  // null when it failed
  std::string code;                      // the room's code, as shown
  std::optional<RoomKeys> keys;          // the room's keys (the game key is the password)
  std::string error;                     // one line without "velmora: ", when it failed
  int status = 1;
};

// Called about every 20 ms while waiting, with lines saying what for (the code among them);
// it may end the program.
using RoomWaiting = std::function<void(const std::vector<std::string>& lines)>;

// Host: opens a room under a new code, tells `opened` the code once a guest can join, and
// waits for the first guest. Later guests are told the room is playing. A rendezvous that goes
// while the host waits is connected to again and given the room's opening message again.
Room OpenRoom(const RendezvousOptions& options,
              const std::function<void(const std::string&)>& opened, const RoomWaiting& waiting);

// Guest: joins the room of `code` (as ReadRoomCode gives it); a rendezvous that goes while
// the guest looks for the room is connected to again, and the looking starts over.
Room JoinRoom(const RendezvousOptions& options, const std::string& code,
              const RoomWaiting& waiting);

}  // namespace velmora::online
