#!/bin/sh
# End-to-end transfers with p2pcat through the simulated peers. Run as: e2e.sh CASE with B set to
# the build folder; each case runs in a network namespace of its own (fixed ports, veth pairs).
# Cases: server lan relay sdev nat64 impaired refuse-ff refuse-fe timeout.
set -u
B=${B:?build folder}
CASE=${1:?case}
BYTES=${ZO_E2E_BYTES:-2097152}
if [ "${2:-}" != inner ]; then
  exec unshare -n sh "$0" "$CASE" inner
fi
ip link set lo up
T=$(mktemp -d)
# The helpers started in the background, stopped on exit (dash's `jobs -p` is empty in a trap, so
# they are listed by hand; a left-over server would live on for its whole --seconds).
PIDS=""
LP=""
trap 'kill $PIDS $LP 2>/dev/null; rm -rf "$T"' EXIT
SIM=$B/tools/zo-sim
CAT=$B/tools/p2pcat/p2pcat
DID=ABCD-001234-EFGH
INIT=$("$B/tools/zo-cli" initstr 127.0.0.1)
head -c "$BYTES" /dev/urandom > "$T/in"

# wait_for FILE TEXT: waits (up to 30 s) until FILE holds TEXT; a loaded machine may take seconds to
# start a tool, so fixed sleeps are not enough.
wait_for() {
  n=0
  until grep -q -- "$2" "$1" 2>/dev/null; do
    n=$((n + 1))
    [ $n -ge 600 ] && return 1
    sleep 0.05
  done
}

# start_server [options]: the simulated server, noting device logins in $T/logins.
start_server() {
  "$SIM" server --logins "$T/logins" "$@" 2> "$T/server.err" &
  PIDS="$PIDS $!"
  wait_for "$T/server.err" "listening on" || fail "the server did not start"
}

fail() { echo "e2e $CASE: $*" >&2; for f in "$T"/*.err; do echo "== $f" >&2; tail -5 "$f" >&2; done; exit 1; }

transfer() {  # transfer EXPECTED_MODE [listener options] -- [connector options]
  mode=$1; shift
  lopts=""; while [ "$1" != "--" ]; do lopts="$lopts $1"; shift; done; shift
  $PRE_L "$CAT" listen $DID --init "$INIT" --seconds 30 $lopts > "$T/out" 2> "$T/listen.err" &
  lp=$!
  LP=$lp
  wait_for "$T/logins" "$DID" || fail "the listener never logged in to the server"
  $PRE_C "$CAT" connect $DID --init "$INIT" --seconds 30 "$@" < "$T/in" 2> "$T/connect.err" || fail "connect failed"
  wait $lp || fail "listen failed"
  LP=""
  cmp "$T/in" "$T/out" || fail "bytes differ"
  grep -q "connected ($mode)" "$T/connect.err" || fail "mode is not $mode"
}

expect_refusal() {  # expect_refusal CODE [server options]
  code=$1; shift
  start_server --seconds 30 "$@"
  "$CAT" connect $DID --init "$INIT" --seconds "${SECS:-30}" < /dev/null 2> "$T/connect.err" && fail "connect succeeded"
  grep -q "connect failed: $code\$" "$T/connect.err" || fail "expected $code"
}

PRE_L=""; PRE_C=""
case $CASE in
  server)
    start_server --seconds 120
    transfer direct --
    ;;
  relay)
    "$SIM" relay --seconds 120 2> "$T/relay.err" &
    PIDS="$PIDS $!"
    wait_for "$T/relay.err" "listening on" || fail "the relay did not start"
    start_server --seconds 120 --no-punch --relay 127.0.0.2:32110
    transfer relay -- --relay-only
    ;;
  impaired)
    start_server --seconds 120
    # The shim goes by its name, found in the build's tools folder: LD_PRELOAD splits its list at
    # blanks, so a path with one in it cannot be named there (LD_LIBRARY_PATH splits at colons only).
    LD_LIBRARY_PATH="$B/tools${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
    export LD_LIBRARY_PATH
    PRE_L="env ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=libzo-impair.so ZO_IMPAIR=drop=0.05,dup=0.01,reorder=0.05,delay=20,seed=7"
    PRE_C="env ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=libzo-impair.so ZO_IMPAIR=drop=0.05,dup=0.01,reorder=0.05,delay=20,seed=11"
    transfer direct --
    ;;
  lan)
    # The listener lives in a namespace of its own behind a veth pair; no server answers.
    unshare -n sh -c "ip link set lo up; : > '$T/ns-ready'; until ip link show veth1 >/dev/null 2>&1; do sleep 0.05; done;
      ip addr add 192.168.77.2/24 dev veth1; ip link set veth1 up;
      exec '$CAT' listen $DID --init '$INIT' --lan-only --seconds 30 > '$T/out' 2> '$T/listen.err'" &
    lp=$!
    LP=$lp
    # The veth end may only move once the listener's namespace exists.
    n=0
    until [ -e "$T/ns-ready" ]; do n=$((n + 1)); [ $n -ge 600 ] && fail "no listener namespace"; sleep 0.05; done
    ip link add veth0 type veth peer name veth1 netns $lp || fail "no veth"
    ip addr add 192.168.77.1/24 dev veth0
    ip link set veth0 up
    sleep 0.3
    "$CAT" connect $DID --init "$INIT" --lan-only --seconds 30 < "$T/in" 2> "$T/connect.err" || fail "connect failed"
    wait $lp || fail "listen failed"
    LP=""
    cmp "$T/in" "$T/out" || fail "bytes differ"
    grep -q "connected (LAN)" "$T/connect.err" || fail "mode is not LAN"
    ;;
  sdev)
    # A stack lent out as a super device relays. Detection needs a LAN address, and the role a NAT
    # type of at most 1: the server answers each Hello a second time from another port. The peers
    # are told a public address of 1.2.3.4, so the super device on 127.0.0.1 is not their own.
    ip link add zs0 type veth peer name zs1 && ip addr add 10.9.9.9/24 dev zs0 && ip link set zs1 up &&
      ip link set zs0 up || fail "no veth"
    start_server --seconds 120 --no-punch --report 1.2.3.4:5000 --hello-from 32101
    "$SIM" sdev SDEV-000077-RLYA --init "$INIT" --seconds 110 > "$T/sdev.out" 2> "$T/sdev.err" &
    PIDS="$PIDS $!"
    wait_for "$T/logins" "sdev SDEV-000077-RLYA" || fail "the super device never logged in"
    grep -q "NAT type 1" "$T/sdev.err" || fail "the super device's NAT type is not 1"
    transfer relay -- --relay-only
    wait_for "$T/sdev.err" "super device: status 0" || fail "the super device never relayed"
    ;;
  nat64)
    # The client lives on an IPv6-only network: a namespace of its own whose only way out is IPv6
    # to the NAT64 prefix 64:ff9b::/96. The server and the relay (one address, 192.0.2.1, two
    # ports) answer there at their NAT64 form and to the device over IPv4; having no translator,
    # the test gives them both addresses. The client, told 192.0.2.1 by its init string, finds it
    # has no IPv4 route, takes IPv6 mode and relays; the peers are told a public address of
    # 1.2.3.4, so the relay is not taken for their own.
    ip addr add 192.0.2.1/32 dev lo && ip -6 addr add 64:ff9b::c000:201/128 dev lo nodad || fail "no addresses"
    INIT=$("$B/tools/zo-cli" initstr 192.0.2.1)
    "$SIM" relay --bind 0.0.0.0 --seconds 120 2> "$T/relay.err" &
    PIDS="$PIDS $!"
    wait_for "$T/relay.err" "listening on" || fail "the relay did not start"
    start_server --bind 0.0.0.0 --seconds 120 --no-punch --report 1.2.3.4:5000 --relay 192.0.2.1:32110
    "$CAT" listen $DID --init "$INIT" --seconds 60 > "$T/out" 2> "$T/listen.err" &
    lp=$!
    LP=$lp
    wait_for "$T/logins" "$DID" || fail "the listener never logged in to the server"
    unshare -n sh -c "ip link set lo up; : > '$T/ns-ready'; until ip link show veth1 >/dev/null 2>&1; do sleep 0.05; done;
      ip link set veth1 up; ip -6 addr add fe80::2/64 dev veth1 nodad; ip -6 addr add fd00:1::2/64 dev veth1 nodad;
      ip -6 route add 64:ff9b::/96 via fe80::1 dev veth1;
      exec '$CAT' connect $DID --init '$INIT' --seconds 30 --relay-only < '$T/in' 2> '$T/connect.err'" &
    cp=$!
    PIDS="$PIDS $cp"
    n=0
    until [ -e "$T/ns-ready" ]; do n=$((n + 1)); [ $n -ge 600 ] && fail "no client namespace"; sleep 0.05; done
    ip link add veth0 type veth peer name veth1 netns $cp || fail "no veth"
    ip link set veth0 up
    ip -6 addr add fe80::1/64 dev veth0 nodad
    ip -6 route add fd00:1::/64 via fe80::2 dev veth0
    wait $cp || fail "connect failed"
    wait $lp || fail "listen failed"
    LP=""
    cmp "$T/in" "$T/out" || fail "bytes differ"
    grep -q "connected (relay)" "$T/connect.err" || fail "mode is not relay"
    grep -q "IN_IPV6_MODE" "$T/connect.err" || fail "the client did not work over IPv6"
    ;;
  refuse-ff) expect_refusal -4 --p2p-result ff ;;
  refuse-fe) expect_refusal -6 --p2p-result fe ;;
  timeout) SECS=2 expect_refusal -3 --silent ;;
  *) fail "unknown case" ;;
esac
echo "e2e $CASE: ok"
