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
. "$S/tests/app/liveview/qt/veth_rig.sh"

# The client's end (zoa) stays down: no usable network. The camera is tried (state 1) and given up
# on (any other state), then the link comes up.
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
