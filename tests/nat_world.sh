#!/bin/bash
# A small simulated internet for the online tests, in network namespaces of its own: a public
# network (198.51.100.0/24) with the servers' machine on it (198.51.100.1), two home routers on
# it (198.51.100.11 and .12) that each hide a home network behind NAT (iptables MASQUERADE), and
# a player's machine behind each (10.0.1.2 behind the first, 10.0.2.2 behind the second).
#
#   nat_world.sh LEFT RIGHT SERVER-COMMAND PLAYER1-COMMAND PLAYER2-COMMAND
#
# LEFT and RIGHT are the routers' kinds: "cone" keeps a machine's port for every destination (as
# most home routers do: what the relay sees is what the other player may reach, once the player
# has sent there), "symmetric" gives each destination a random port of its own
# (--random-fully), so the address the relay saw is no use to the other player. Both let in only
# answers to what went out. The server's command runs on the public machine first (in
# the background, ended when the players are done); then both players' commands run at once,
# each on its machine. The commands run in bash with NAT_WORLD_SERVER (the server machine's
# address) and NAT_WORLD_DIR (a folder all of them share) set; their output goes to this
# script's, each line led by its machine's name. The status is the first failing player's, or 0.
#
# A SERVER-COMMAND of "online-servers" runs the rendezvous (mosquitto) and the relay (coturn)
# of online play there, from server/'s configurations (tests/online_servers.sh --address), on
# their usual ports; the players start once both listen, with VELMORA_RENDEZVOUS and
# VELMORA_RELAY (and the other variables online_servers.sh gives) in their environment, so a
# copy of the game needs no option to find them.
#
# It needs no privilege where the kernel lets an ordinary user make namespaces (unshare -rn);
# as root it makes them directly. Where neither works it says so and exits with 77 (skipped).
set -u

if [ $# -ne 5 ]; then
  echo "usage: nat_world.sh cone|symmetric cone|symmetric SERVER-COMMAND PLAYER1-COMMAND PLAYER2-COMMAND" >&2
  exit 2
fi
for kind in "$1" "$2"; do
  case "$kind" in cone | symmetric) ;; *)
    echo "nat_world.sh: a router is cone or symmetric, not '$kind'" >&2
    exit 2
    ;;
  esac
done

# Outside: into a user and network namespace of our own, unprivileged where possible.
if [ -z "${NAT_WORLD_INSIDE:-}" ]; then
  for tool in ip iptables unshare nsenter; do
    if ! command -v "$tool" >/dev/null 2>&1 && [ ! -x "/usr/sbin/$tool" ] && [ ! -x "/sbin/$tool" ]; then
      echo "nat_world.sh: skipped: $tool is missing (iproute2, iptables, util-linux)" >&2
      exit 77
    fi
  done
  export PATH="$PATH:/usr/sbin:/sbin"
  export NAT_WORLD_INSIDE=1
  if unshare -rn true 2>/dev/null; then
    exec unshare -rn "$0" "$@"
  elif [ "$(id -u)" -eq 0 ] && unshare -n true 2>/dev/null; then
    exec unshare -n "$0" "$@"
  fi
  echo "nat_world.sh: skipped: this machine lets nobody here make network namespaces (unshare -rn failed, and this is not root)" >&2
  exit 77
fi

left=$1 right=$2 server_command=$3 player_commands=("$4" "$5")
export NAT_WORLD_SERVER=198.51.100.1
NAT_WORLD_DIR=$(mktemp -d "${TMPDIR:-/tmp}/nat-world.XXXXXX")
export NAT_WORLD_DIR

# Each machine is a network namespace held open by a sleeping process; commands enter it by
# that process's id.
declare -A holder
holders=()
server=
cleanup() {
  if [ -n "$server" ]; then
    kill -- "-$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  for pid in "${holders[@]}"; do kill "$pid" 2>/dev/null; done
  rm -rf "$NAT_WORLD_DIR"
}
trap cleanup EXIT

machine() {
  unshare -n sleep 100000 &
  holder[$1]=$!
  holders+=($!)
}
on() {
  local name=$1
  shift
  nsenter -t "${holder[$name]}" -n "$@"
}
# The two ends of a cable: `cable A ifA B ifB`.
cable() {
  ip link add "$2" type veth peer name "$4" || return 1
  ip link set "$2" netns "${holder[$1]}" && ip link set "$4" netns "${holder[$3]}"
}
fail() {
  echo "nat_world.sh: $*" >&2
  exit 1
}

for name in public router1 router2 player1 player2; do machine "$name"; done
sleep 0.1

# The public network: a switch (bridge) on the server's machine, the routers plugged into it.
on public ip link add switch type bridge || fail "cannot make the public network"
on public ip addr add "$NAT_WORLD_SERVER/24" dev switch
on public ip link set switch up
on public ip link set lo up
# coturn picks its addresses by the route to the peer; without a default route it refuses to
# relay to anything but the networks it sits on.
on public ip route add default dev switch
for i in 1 2; do
  cable public "wan$i" "router$i" wan || fail "cannot wire router $i"
  on public ip link set "wan$i" master switch
  on public ip link set "wan$i" up
  on "router$i" ip addr add "198.51.100.1$i/24" dev wan
  on "router$i" ip link set wan up
  on "router$i" ip link set lo up
  on "router$i" ip route add default via "$NAT_WORLD_SERVER"
  cable "router$i" lan "player$i" eth0 || fail "cannot wire player $i"
  on "router$i" ip addr add "10.0.$i.1/24" dev lan
  on "router$i" ip link set lan up
  on "player$i" ip addr add "10.0.$i.2/24" dev eth0
  on "player$i" ip link set eth0 up
  on "player$i" ip link set lo up
  on "player$i" ip route add default via "10.0.$i.1"
  on "router$i" sysctl -qw net.ipv4.ip_forward=1 || fail "router $i cannot forward"
done

# The routers' NAT. Both keep out whatever does not answer something that went out (each player's
# outgoing datagram opens the way back for its destination alone). A cone keeps the machine's
# own port for every destination, so the outside address the relay saw also reaches the other
# player once the player has sent there; a symmetric one gives every new destination a random
# port. Datagrams from outside are meant for the player behind, never the router itself: were
# the router to keep track of one that arrived unasked, the player's own later datagram to that
# sender would clash with it and be given another port, as no home router does.
nat() {
  local router=$1 kind=$2 player=$3 extra=()
  [ "$kind" = symmetric ] && extra=(--random-fully)
  on "$router" iptables -t nat -A POSTROUTING -o wan -j MASQUERADE "${extra[@]}" ||
    fail "$router cannot do NAT (iptables in a namespace)"
  on "$router" iptables -t nat -A PREROUTING -i wan -p udp -j DNAT --to-destination "$player"
  on "$router" iptables -A FORWARD -i wan -m conntrack --ctstate ESTABLISHED,RELATED -j ACCEPT
  on "$router" iptables -A FORWARD -i wan -j DROP
}
nat router1 "$left" 10.0.1.2
nat router2 "$right" 10.0.2.2

# Each machine's output, line by line under its name.
labelled() {
  local name=$1
  shift
  "$@" 2>&1 | sed -u "s/^/$name: /"
  return "${PIPESTATUS[0]}"
}

# The server in a process group of its own, so that all it started ends with it.
if [ "$server_command" = online-servers ]; then
  here=$(cd "$(dirname "$0")" && pwd)
  servers_file=$NAT_WORLD_DIR/online-servers.txt
  # It serves until its standard input ends, which this script's end brings.
  server_command="sleep 100000 | '$here/online_servers.sh' --address $NAT_WORLD_SERVER --fixed-ports >'$servers_file'"
fi
setsid nsenter -t "${holder[public]}" -n bash -c "$server_command" > >(sed -u "s/^/server: /") 2>&1 &
server=$!
sleep 0.5
if [ -n "${servers_file:-}" ]; then
  for ((i = 0; i < 200; i++)); do
    grep -qx ready "$servers_file" 2>/dev/null && break
    kill -0 "$server" 2>/dev/null || fail "the online servers did not start"
    sleep 0.05
  done
  grep -qx ready "$servers_file" || fail "the online servers did not start in 10 s"
  while IFS= read -r line; do
    case "$line" in VELMORA_*=*) export "${line?}" ;; esac
  done <"$servers_file"
fi
players=()
for i in 1 2; do
  labelled "player$i" on "player$i" bash -c "${player_commands[$((i - 1))]}" &
  players+=($!)
done
status=0
for pid in "${players[@]}"; do
  wait "$pid"
  code=$?
  [ "$status" -eq 0 ] && status=$code
done
exit "$status"
