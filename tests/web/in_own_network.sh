#!/usr/bin/env bash
# Runs a command in a network of its own, where nothing it sends can leave the machine and no
# port it takes is anyone else's: a user and network namespace with its loopback and one veth
# pair whose address (10.213.0.1) the browser finds as its own, as it would a LAN's. Where the
# kernel allows no such namespace, the command runs on the machine's own network (its servers
# still listen on loopback only).
#   tests/web/in_own_network.sh COMMAND [ARGS...]
set -euo pipefail
setup='ip link set lo up &&
  ip link add velmora0 type veth peer name velmora1 &&
  ip addr add 10.213.0.1/24 dev velmora0 &&
  ip link set velmora0 up && ip link set velmora1 up &&
  ip route add default via 10.213.0.2 dev velmora0'
if command -v unshare >/dev/null && command -v ip >/dev/null &&
   unshare -rn sh -c "$setup" 2>/dev/null; then
  exec unshare -rn bash -c "$setup && exec \"\$@\"" bash "$@"
fi
echo "in_own_network.sh: no network namespace here; running on this machine's network" >&2
exec "$@"
