#!/usr/bin/env bash
# Starts the rendezvous (mosquitto) and the relay (coturn) on 127.0.0.1 from the configurations
# in server/, in a temporary folder of their own, for tests and for ./play --servers.
#
# Run:    tests/online_servers.sh [--rendezvous-only] [--tls] [--fixed-ports] [--hours N]
#                                 [--address IP]
#   prints KEY=VALUE lines (below), then "ready", and keeps the servers until its standard input
#   ends, it gets SIGINT or SIGTERM, or a server dies; then stops both and removes the folder.
#   A test program reads the lines through a pipe and closes it when done. Lines on standard
#   input restart the rendezvous as an operator would: "stop-rendezvous" ends mosquitto with
#   SIGTERM (answered "stopped"), "start-rendezvous" starts it again on the same ports
#   (answered VELMORA_MOSQUITTO_PID=... and "ready", or "failed").
# Source: source tests/online_servers.sh; velmora_online_servers_start [the same options]
#   exports the same variables; velmora_online_servers_stop stops the servers (the caller's
#   EXIT trap should call it).
#
# Variables: VELMORA_RENDEZVOUS (mqtt://127.0.0.1:PORT, for the game), VELMORA_RENDEZVOUS_WS
# (ws://127.0.0.1:PORT, for the page), VELMORA_MOSQUITTO_PID, and unless --rendezvous-only
# VELMORA_RELAY (turn://USER:PASS@127.0.0.1:PORT with a credential valid for --hours, default
# 1), VELMORA_TURN_USER, VELMORA_TURN_PASSWORD (not percent-encoded), VELMORA_TURN_SECRET,
# VELMORA_TURNSERVER_PID; VELMORA_ONLINE_DIR is the servers' folder, with their logs.
#
# --tls adds a TLS listener for the game (mqtts://) with a certificate for the address, signed
# by an authority made for the run: VELMORA_RENDEZVOUS_TLS (mqtts://127.0.0.1:PORT) and
# VELMORA_TLS_CA (the authority's certificate, for SSL_CERT_FILE).
#
# Ports are free ones, tried at random until both servers have bound them; --fixed-ports uses
# the usual 1883 (MQTT), 9001 (WebSockets) and 3478 (TURN) instead. --address IP listens (and
# relays) on IP instead of 127.0.0.1: the public machine of tests/nat_world.sh, whose relay keeps
# every refusal of server/turnserver.conf, private and loopback peers among them, as a public
# relay does; the variables then name IP.

velmora_online_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
velmora_online_address=127.0.0.1
velmora_online_tls=

# An authority and a certificate it signs for `address` (and only it), in `dir`: ca.pem,
# server.pem, server.key.
velmora_make_certificates() {
  local dir=$1 address=$2
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj "/CN=Velmora test authority" -keyout "$dir/ca.key" -out "$dir/ca.pem" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
    2>/dev/null &&
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
      -subj "/CN=$address" -keyout "$dir/server.key" -out "$dir/server.csr" 2>/dev/null &&
    printf 'subjectAltName=IP:%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
      "$address" >"$dir/server.ext" &&
    openssl x509 -req -in "$dir/server.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" \
      -CAcreateserial -days 2 -extfile "$dir/server.ext" -out "$dir/server.pem" 2>/dev/null
}

# A credential of coturn's REST scheme for `secret`, valid for `hours`: "USER PASSWORD".
velmora_turn_credential() {
  local secret=$1 hours=$2 user password
  user="$(($(date +%s) + hours * 3600)):velmora"
  password=$(printf '%s' "$user" | openssl dgst -binary -sha1 -hmac "$secret" | base64)
  echo "$user $password"
}

# `text` percent-encoded for the user or password part of a URL.
velmora_percent_encode() {
  local text=$1 out="" c i
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    case "$c" in
      [A-Za-z0-9._~-]) out+=$c ;;
      *) out+=$(printf '%%%02X' "'$c") ;;
    esac
  done
  echo "$out"
}

# Waits up to 10 s for `pattern` in `log` while `pid` lives; 0 when it came.
velmora_wait_for_log() {
  local log=$1 pattern=$2 pid=$3 i
  for ((i = 0; i < 200; i++)); do
    grep -q -- "$pattern" "$log" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}

velmora_random_port() {
  echo $((20000 + RANDOM % 30000))
}

velmora_online_servers_stop() {
  local pid
  for pid in ${VELMORA_TURNSERVER_PID:-} ${VELMORA_MOSQUITTO_PID:-}; do
    { kill "$pid" && wait "$pid"; } 2>/dev/null || true
  done
  VELMORA_TURNSERVER_PID= VELMORA_MOSQUITTO_PID=
  if [ -n "${VELMORA_ONLINE_DIR:-}" ] && [ -d "$VELMORA_ONLINE_DIR" ]; then
    rm -rf "$VELMORA_ONLINE_DIR"
  fi
  VELMORA_ONLINE_DIR=
}

# Starts mosquitto on the configuration in the servers' folder; 0 once it runs.
velmora_run_mosquitto() {
  local dir=$VELMORA_ONLINE_DIR pid
  : >"$dir/mosquitto.log"
  # Line-buffered, so that the log says at once when it runs.
  stdbuf -oL mosquitto -c "$dir/mosquitto.conf" >>"$dir/mosquitto.log" 2>&1 &
  pid=$!
  if velmora_wait_for_log "$dir/mosquitto.log" " running" "$pid"; then
    VELMORA_MOSQUITTO_PID=$pid
    return 0
  fi
  { kill "$pid" && wait "$pid"; } 2>/dev/null || true
  return 1
}

velmora_start_mosquitto() {
  local fixed=$1 dir=$VELMORA_ONLINE_DIR server=$velmora_online_repo/server try mqtt ws tls
  if [ -n "$velmora_online_tls" ]; then
    velmora_make_certificates "$dir" "$velmora_online_address" || {
      echo "velmora: openssl could not make the rendezvous's certificate" >&2
      return 1
    }
  fi
  for ((try = 0; try < 20; try++)); do
    if [ -n "$fixed" ]; then
      mqtt=1883 ws=9001 tls=8883
    else
      mqtt=$(velmora_random_port) ws=$(velmora_random_port) tls=$(velmora_random_port)
      [ "$mqtt" = "$ws" ] || [ "$tls" = "$mqtt" ] || [ "$tls" = "$ws" ] && continue
    fi
    # The listeners on the loopback address only (the websockets listener binds its address
    # only when told to use IPv4 alone), the ACL from the repository.
    sed -e "s/^listener 1883\$/listener $mqtt $velmora_online_address/" \
      -e "s/^listener 9001\$/listener $ws $velmora_online_address\nsocket_domain ipv4/" \
      -e "s|^acl_file .*|acl_file $server/velmora.acl|" \
      "$server/mosquitto.conf" >"$dir/mosquitto.conf"
    # Started by root (or in a user namespace of its own, where setting groups is refused) it
    # stays who started it instead of becoming the user "mosquitto".
    if [ "$(id -u)" -eq 0 ]; then echo "user root" >>"$dir/mosquitto.conf"; fi
    # The game's TLS listener, as docs/online.md has the operator add it.
    if [ -n "$velmora_online_tls" ]; then
      printf 'listener %s %s\nprotocol mqtt\ncertfile %s\nkeyfile %s\n' "$tls" \
        "$velmora_online_address" "$dir/server.pem" "$dir/server.key" >>"$dir/mosquitto.conf"
    fi
    if velmora_run_mosquitto; then
      VELMORA_RENDEZVOUS=mqtt://$velmora_online_address:$mqtt
      VELMORA_RENDEZVOUS_WS=ws://$velmora_online_address:$ws
      if [ -n "$velmora_online_tls" ]; then
        VELMORA_RENDEZVOUS_TLS=mqtts://$velmora_online_address:$tls
        VELMORA_TLS_CA=$dir/ca.pem
      fi
      return 0
    fi
    [ -n "$fixed" ] && break
  done
  echo "velmora: mosquitto did not start (log: $dir/mosquitto.log):" >&2
  cat "$dir/mosquitto.log" >&2
  return 1
}

velmora_start_coturn() {
  local fixed=$1 hours=$2 dir=$VELMORA_ONLINE_DIR try port pid credential
  VELMORA_TURN_SECRET=$(head -c 24 /dev/urandom | base64 | tr -d '/+=')
  for ((try = 0; try < 20; try++)); do
    if [ -n "$fixed" ]; then port=3478; else port=$(velmora_random_port); fi
    # The repository's configuration with this run's port, secret, files and a few threads;
    # players on this machine talk to each other through it, so loopback peers are allowed
    # there.
    local keep='^(listening-port|static-auth-secret|log-file|denied-peer-ip=(127\.|::1$))'
    [ "$velmora_online_address" = 127.0.0.1 ] || keep='^(listening-port|static-auth-secret|log-file)'
    grep -v -E "$keep" "$velmora_online_repo/server/turnserver.conf" >"$dir/turnserver.conf"
    if [ "$velmora_online_address" = 127.0.0.1 ]; then
      echo allow-loopback-peers >>"$dir/turnserver.conf"
    fi
    cat >>"$dir/turnserver.conf" <<EOF
listening-ip=$velmora_online_address
relay-ip=$velmora_online_address
listening-port=$port
static-auth-secret=$VELMORA_TURN_SECRET
relay-threads=2
userdb=$dir/turndb
pidfile=$dir/turnserver.pid
log-file=$dir/turnserver.log
no-stdout-log
EOF
    : >"$dir/turnserver.log"
    turnserver -c "$dir/turnserver.conf" >/dev/null 2>&1 &
    pid=$!
    # Once its listeners are open, a second server on the port fails at once: a bound port is
    # one the relay took.
    if velmora_wait_for_log "$dir/turnserver.log" "Total General servers" "$pid" &&
      sleep 0.2 && kill -0 "$pid" 2>/dev/null &&
      ! grep -q "Address already in use\|Cannot bind" "$dir/turnserver.log"; then
      VELMORA_TURNSERVER_PID=$pid
      credential=$(velmora_turn_credential "$VELMORA_TURN_SECRET" "$hours")
      VELMORA_TURN_USER=${credential% *}
      VELMORA_TURN_PASSWORD=${credential#* }
      VELMORA_RELAY="turn://$(velmora_percent_encode "$VELMORA_TURN_USER"):$(velmora_percent_encode "$VELMORA_TURN_PASSWORD")@$velmora_online_address:$port"
      return 0
    fi
    { kill "$pid" && wait "$pid"; } 2>/dev/null || true
    [ -n "$fixed" ] && break
  done
  echo "velmora: coturn did not start (log: $dir/turnserver.log):" >&2
  cat "$dir/turnserver.log" >&2
  return 1
}

velmora_online_servers_start() {
  local turn=1 fixed="" hours=1
  while [ $# -gt 0 ]; do
    case "$1" in
      --rendezvous-only) turn="" ;;
      --tls) velmora_online_tls=1 ;;
      --fixed-ports) fixed=1 ;;
      --hours)
        hours=$2
        shift
        ;;
      --address)
        velmora_online_address=$2
        shift
        ;;
      *)
        echo "usage: online_servers.sh [--rendezvous-only] [--tls] [--fixed-ports] [--hours N] [--address IP]" >&2
        return 2
        ;;
    esac
    shift
  done
  VELMORA_ONLINE_DIR=$(mktemp -d "${TMPDIR:-/tmp}/velmora-online.XXXXXX")
  velmora_start_mosquitto "$fixed" || { velmora_online_servers_stop; return 1; }
  export VELMORA_RENDEZVOUS VELMORA_RENDEZVOUS_WS VELMORA_MOSQUITTO_PID VELMORA_ONLINE_DIR
  if [ -n "$velmora_online_tls" ]; then export VELMORA_RENDEZVOUS_TLS VELMORA_TLS_CA; fi
  if [ -n "$turn" ]; then
    velmora_start_coturn "$fixed" "$hours" || { velmora_online_servers_stop; return 1; }
    export VELMORA_RELAY VELMORA_TURN_USER VELMORA_TURN_PASSWORD VELMORA_TURN_SECRET \
      VELMORA_TURNSERVER_PID
  fi
}

# Run as a program: start, say where, and wait for the end.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -uo pipefail
  trap velmora_online_servers_stop EXIT
  trap 'exit 0' INT TERM HUP
  velmora_online_servers_start "$@" || exit 1
  for name in VELMORA_RENDEZVOUS VELMORA_RENDEZVOUS_WS VELMORA_RENDEZVOUS_TLS VELMORA_TLS_CA \
    VELMORA_MOSQUITTO_PID VELMORA_RELAY \
    VELMORA_TURN_USER VELMORA_TURN_PASSWORD VELMORA_TURN_SECRET VELMORA_TURNSERVER_PID \
    VELMORA_ONLINE_DIR; do
    [ -n "${!name:-}" ] && echo "$name=${!name}"
  done
  echo ready
  # Until standard input ends (the caller went) or a server dies (not the rendezvous stopped
  # when asked).
  stopped=
  while { [ -n "$stopped" ] || kill -0 "$VELMORA_MOSQUITTO_PID" 2>/dev/null; } &&
    { [ -z "${VELMORA_TURNSERVER_PID:-}" ] || kill -0 "$VELMORA_TURNSERVER_PID" 2>/dev/null; }; do
    # read gives over 128 on its time limit, 1 at the end of the input.
    status=0
    command=
    read -r -t 0.2 command || status=$?
    [ "$status" -eq 0 ] || [ "$status" -gt 128 ] || break
    case "$command" in
      stop-rendezvous)
        { kill "$VELMORA_MOSQUITTO_PID" && wait "$VELMORA_MOSQUITTO_PID"; } 2>/dev/null || true
        stopped=1
        echo stopped
        ;;
      start-rendezvous)
        if velmora_run_mosquitto; then
          stopped=
          echo "VELMORA_MOSQUITTO_PID=$VELMORA_MOSQUITTO_PID"
          echo ready
        else
          echo failed
        fi
        ;;
    esac
  done
fi
