#pragma once
// A game online, as the command line asks for one: the host opens a room on the rendezvous and
// shows its code, the guest joins it by the code; through the room the two set up their WebRTC
// connection, and over that connection they shake hands with the room's key as the game's
// password. The network layer plays the rest as it plays on the LAN.

#include <string>

#include "platform/net/net_play.h"

namespace velmora::online {

// Where the servers are and what this side was asked for.
struct OnlineOptions {
  std::string rendezvous;  // mqtt://HOST[:PORT] or mqtts://HOST[:PORT]
  std::string relay;       // turn://USER:PASS@HOST[:PORT], or "" for none
  bool relayOnly = false;  // every path through the relay (a test switch)
  std::string code;        // guest: the room's code as ReadRoomCode gives it
  bool stats = false;      // --stats: also say which path the connection took
};

// What is wrong with `options` for a game online, or "" when nothing is. Called by the command
// line, which refuses a mistyped server before a window opens.
std::string OnlineProblem(const OnlineOptions& options);

// The meeting for PlayOverNetwork: the room, the connection, the handshake over it.
net::Meeting RoomMeeting(const OnlineOptions& options);

}  // namespace velmora::online
