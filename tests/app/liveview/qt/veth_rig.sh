# What the network end-to-end scripts share, sourced by them inside their own network namespace
# with B (the build folder), S (the source folder), H (the client's home folder) and T (the
# transport) set: the clean-up at exit, `fail` and `wait_for`, and one simulated camera
# (SIMR-000001-ABCDE, in CAM) with its server in a namespace of their own at 10.79.0.2, behind the
# veth pair zob (theirs) and zoa (ours, 10.79.0.1, left down). The script sets CLIENT when it starts
# the client.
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
ip addr add 10.79.0.1/24 dev zoa || fail "no address"
wait_for "$H/rig.out" "sim-rig: ready" 120 || fail "the rig did not start"
CAM=SIMR-000001-ABCDE
