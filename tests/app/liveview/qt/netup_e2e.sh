#!/bin/sh
# The real client started while its host has no network: its camera tries once and gives up (a
# camera that never logged in does not retry), then the link comes up and the camera logs in
# without the operator doing anything. The camera and its server run in a namespace of their own at
# 10.79.0.2, behind a veth pair whose client end is down at the start.
#   netup_e2e.sh TRANSPORT   (1 the native stack, 0 the second) with B set to the build folder, S to
#   the source folder and H to an empty folder (the client's ZO_HOME). Prints the seconds from the
#   link coming up to the login.
set -u
B=${B:?build folder}
S=${S:?source folder}
H=${H:?home folder}
T=${1:-1}
if [ "${2:-}" != inner ]; then
  exec unshare -n sh "$0" "$T" inner
fi
ip link set lo up
RIG=""
CLIENT=""
stop() {
  trap - EXIT INT TERM
  [ -n "$CLIENT" ] && kill $CLIENT 2>/dev/null
  [ -n "$RIG" ] && kill $RIG 2>/dev/null
  wait
}
trap stop EXIT
trap 'stop; exit 143' INT TERM
fail() {
  echo "FAIL: $*"
  for f in "$H"/*.out "$H"/*.log; do [ -f "$f" ] && echo "== $f" && tail -n 40 "$f"; done
  exit 1
}
# Waits (at most $3 seconds) for a file to hold a text.
wait_for() {
  end=$(($(date +%s) + $3))
  until grep -q -- "$2" "$1" 2>/dev/null; do
    [ "$(date +%s)" -ge "$end" ] && return 1
    sleep 0.1
  done
}

unshare -n sh -c "ip link set lo up; echo ready > '$H/ns.out'; until ip link show zob >/dev/null 2>&1; do sleep 0.05; done;
  ip addr add 10.79.0.2/24 dev zob && ip link set zob up &&
  exec '$S/scripts/sim-rig' --build '$B' --home '$H' -n 1 --size 160x96 --transport $T --server 10.79.0.2" \
  > "$H/rig.out" 2>&1 &
RIG=$!
wait_for "$H/ns.out" ready 30 || fail "no namespace for the camera"
ip link add zoa type veth peer name zob netns $RIG || fail "no veth"
# The client's end keeps its address but stays down: no usable network.
ip addr add 10.79.0.1/24 dev zoa || fail "no address"
wait_for "$H/rig.out" "sim-rig: ready" 120 || fail "the rig did not start"
CAM=SIMR-000001-ABCDE

# The camera is tried (state 1) and given up on (any other state), then the link comes up.
cat > "$H/script.txt" <<EOF
wait-for liveShowVC visible 30
wait-state $CAM 1 60
wait-state $CAM !1 300
shot $H/gaveup
wait-file $H/up.out up 1 60
wait-state $CAM 4 90
shot $H/online
quit
EOF
export ZO_HOME="$H"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$B/tools/zo-drive/zo-drive" "$H/script.txt" > "$H/client.log" 2>&1 &
CLIENT=$!
wait_for "$H/gaveup.json" "pages" 400 || fail "the camera was never given up on"
up=$(date +%s.%N)
ip link set zoa up || fail "link not up"
echo up > "$H/up.out"
wait $CLIENT || { CLIENT=""; fail "the camera did not log in after the link came up"; }
CLIENT=""
grep -q "liveview: the network came up" "$H/client.log" || fail "no line of the network's report"
echo "netup e2e ok: transport $T, logged in $(echo "$(stat -c %.3Y "$H/online.json") - $up" | bc) s after the link came up"
