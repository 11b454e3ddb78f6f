#!/bin/sh
# End-to-end transfers with p2pcat through the simulated peers. Run as: e2e.sh CASE with B set to
# the build folder; each case runs in a network namespace of its own (fixed ports, veth pairs).
# Cases: server lan relay impaired refuse-ff refuse-fe timeout.
set -u
B=${B:?build folder}
CASE=${1:?case}
BYTES=${ZO_E2E_BYTES:-2097152}
if [ "${2:-}" != inner ]; then
  exec unshare -n sh "$0" "$CASE" inner
fi
ip link set lo up
T=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$T"' EXIT
SIM=$B/tools/zo-sim
CAT=$B/tools/p2pcat/p2pcat
DID=ABCD-001234-EFGH
INIT=$($B/tools/zo-cli initstr 127.0.0.1)
head -c "$BYTES" /dev/urandom > "$T/in"

fail() { echo "e2e $CASE: $*" >&2; for f in "$T"/*.err; do echo "== $f" >&2; tail -5 "$f" >&2; done; exit 1; }

transfer() {  # transfer EXPECTED_MODE [listener options] -- [connector options]
  mode=$1; shift
  lopts=""; while [ "$1" != "--" ]; do lopts="$lopts $1"; shift; done; shift
  $PRE_L "$CAT" listen $DID --init "$INIT" --seconds 30 $lopts > "$T/out" 2> "$T/listen.err" &
  lp=$!
  sleep 0.3
  $PRE_C "$CAT" connect $DID --init "$INIT" --seconds 30 "$@" < "$T/in" 2> "$T/connect.err" || fail "connect failed"
  wait $lp || fail "listen failed"
  cmp "$T/in" "$T/out" || fail "bytes differ"
  grep -q "connected ($mode)" "$T/connect.err" || fail "mode is not $mode"
}

expect_refusal() {  # expect_refusal CODE [server options]
  code=$1; shift
  "$SIM" server --seconds 30 "$@" 2> "$T/server.err" &
  sleep 0.2
  "$CAT" connect $DID --init "$INIT" --seconds "${SECS:-30}" < /dev/null 2> "$T/connect.err" && fail "connect succeeded"
  grep -q "connect failed: $code\$" "$T/connect.err" || fail "expected $code"
}

PRE_L=""; PRE_C=""
case $CASE in
  server)
    "$SIM" server --seconds 120 2> "$T/server.err" &
    sleep 0.2
    transfer direct --
    ;;
  relay)
    "$SIM" server --seconds 120 --no-punch --relay 127.0.0.2:32110 2> "$T/server.err" &
    "$SIM" relay --seconds 120 2> "$T/relay.err" &
    sleep 0.2
    transfer relay -- --relay-only
    ;;
  impaired)
    "$SIM" server --seconds 120 2> "$T/server.err" &
    sleep 0.2
    PRE_L="env ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=$B/tools/libzo-impair.so ZO_IMPAIR=drop=0.05,dup=0.01,reorder=0.05,delay=20,seed=7"
    PRE_C="env ASAN_OPTIONS=verify_asan_link_order=0 LD_PRELOAD=$B/tools/libzo-impair.so ZO_IMPAIR=drop=0.05,dup=0.01,reorder=0.05,delay=20,seed=11"
    transfer direct --
    ;;
  lan)
    # The listener lives in a namespace of its own behind a veth pair; no server answers.
    unshare -n sh -c "ip link set lo up; until ip link show veth1 >/dev/null 2>&1; do sleep 0.05; done;
      ip addr add 192.168.77.2/24 dev veth1; ip link set veth1 up;
      exec '$CAT' listen $DID --init '$INIT' --lan-only --seconds 30 > '$T/out' 2> '$T/listen.err'" &
    lp=$!
    sleep 0.2
    ip link add veth0 type veth peer name veth1 netns $lp || fail "no veth"
    ip addr add 192.168.77.1/24 dev veth0
    ip link set veth0 up
    sleep 0.3
    "$CAT" connect $DID --init "$INIT" --lan-only --seconds 30 < "$T/in" 2> "$T/connect.err" || fail "connect failed"
    wait $lp || fail "listen failed"
    cmp "$T/in" "$T/out" || fail "bytes differ"
    grep -q "connected (LAN)" "$T/connect.err" || fail "mode is not LAN"
    ;;
  refuse-ff) expect_refusal -4 --p2p-result ff ;;
  refuse-fe) expect_refusal -6 --p2p-result fe ;;
  timeout) SECS=2 expect_refusal -3 --silent ;;
  *) fail "unknown case" ;;
esac
echo "e2e $CASE: ok"
