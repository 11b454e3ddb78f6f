#!/bin/sh
# The host's network goes away while the real client shows a camera's live video, and comes back:
# the camera leaves "online" and its pane shows its state; once the link is back the camera logs in
# again without the operator doing anything and pictures come again in the same pane. The camera
# and its server run in a namespace of their own at 10.79.0.2, behind a veth pair; the client's end
# goes down once the camera plays and up again after the outage.
#   netdown_e2e.sh TRANSPORT [OUTAGE]   (1 the native stack, 0 the second) on the X display of
#   DISPLAY (the pictures are drawn with OpenGL), with B set to the build folder, S to the source
#   folder and H to an empty folder (the client's ZO_HOME). The link stays down OUTAGE seconds
#   (default 0) past the client's seeing the camera gone. Prints the seconds from the link coming
#   up to the login.
set -u
B=${B:?build folder}
S=${S:?source folder}
H=${H:?home folder}
T=${1:-1}
OUTAGE=${2:-0}
if [ "${3:-}" != inner ]; then
  exec unshare -n sh "$0" "$T" "$OUTAGE" inner
fi
. "$S/tests/app/liveview/qt/veth_rig.sh"
# A key of the first pane in a shot's JSON, and the camera's state text in the device tree.
pane() { jq -r ".pages.live.panes[0].$2" "$1.json"; }
state() { jq -r --arg uid "$CAM" '.pages.live.tree[] | select(.label == $uid) | .state' "$1.json"; }
ip link set zoa up || fail "link not up"

# Online and playing in pane 0; the link goes down; the camera leaves "online" and its pane says
# so; the link comes back; the camera logs in again and its pane draws pictures again.
cat > "$H/script.txt" <<EOF
wait-for liveShowVC visible 30
wait-state $CAM 4 90
wait-for livePaneLabel0 text=$CAM 30
wait-more live/panes/0/drawnFrames 3 60
shot $H/online
wait-file $H/down.out down 1 60
wait-state $CAM !4 60
wait-for livePaneNotice visible 60
shot $H/down
wait-file $H/up.out up 1 600
wait-state $CAM 4 120
shot $H/loggedin
wait-for livePaneNotice hidden 60
wait-more live/panes/0/drawnFrames 3 60
shot $H/back
quit
EOF
export ZO_HOME="$H"
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-xcb} "$B/tools/zo-drive/zo-drive" "$H/script.txt" > "$H/client.log" 2>&1 &
CLIENT=$!
wait_for "$H/online.json" "pages" 240 || fail "the camera never played"
ip link set zoa down || fail "link not down"
echo down > "$H/down.out"
wait_for "$H/down.json" "pages" 120 || fail "the camera was not seen gone"
# The outage goes on for its length past the client's seeing the camera gone.
[ "$OUTAGE" -gt 0 ] && sleep "$OUTAGE"
up=$(date +%s.%N)
ip link set zoa up || fail "link not up"
echo up > "$H/up.out"
wait $CLIENT || { CLIENT=""; fail "the camera did not play again after the link came back"; }
CLIENT=""
[ "$(state "$H/online")" = "在线" ] || fail "the camera was not online before: $(state "$H/online")"
[ "$(pane "$H/down" uid)" = "$CAM" ] || fail "pane 0 did not show the camera when it was gone"
[ "$(state "$H/down")" != "在线" ] || fail "the tree still said online with the camera gone"
[ -n "$(pane "$H/down" notice)" ] || fail "pane 0 showed no state when the camera was gone"
[ "$(state "$H/back")" = "在线" ] || fail "the camera was not online after: $(state "$H/back")"
[ "$(pane "$H/back" uid)" = "$CAM" ] || fail "the camera came back in another pane"
[ -z "$(pane "$H/back" notice)" ] || fail "pane 0 still shows a state when the camera plays"
echo "netdown e2e ok: transport $T, outage ${OUTAGE} s past the camera's going, logged in" \
  "$(echo "$(stat -c %.3Y "$H/loggedin.json") - $up" | bc) s after the link came back"
