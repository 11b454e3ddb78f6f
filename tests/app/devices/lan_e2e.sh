#!/bin/sh
# zo-cli devices lan against zo-sim lan in a namespace of its own behind a veth pair: answers from
# three cameras, one of them twice, and two whose UIDs are not usable. Run as: lan_e2e.sh with B
# set to the build folder and H to an empty folder (the client's ZO_HOME). Given a command, the
# script runs it instead of its own checks once the cameras listen, and exits with its status.
set -u
B=${B:?build folder}
H=${H:?home folder}
if [ "${1:-}" != inner ]; then
  exec unshare -n sh "$0" inner "$@"
fi
shift
ip link set lo up
SIM=""
trap '[ -n "$SIM" ] && kill $SIM 2>/dev/null' EXIT
fail() {
  echo "FAIL: $*"
  for f in "$H"/*.out; do echo "== $f"; cat "$f"; done
  exit 1
}
# Waits (at most 30 s) for a file to hold a text.
wait_for() {
  n=0
  until grep -q "$2" "$1" 2>/dev/null; do n=$((n + 1)); [ $n -ge 600 ] && return 1; sleep 0.05; done
}

# The unusable answers come first, so they have been handled once the valid ones are listed.
unshare -n sh -c "ip link set lo up; echo ready > '$H/ns.out'; until ip link show zob >/dev/null 2>&1; do sleep 0.05; done;
  ip addr add 10.78.0.2/24 dev zob; ip link set zob up; ip route add default dev zob;
  exec '$B/tools/zo-sim' lan --seconds 60 \
    --camera '../../etc/x,10.78.0.2,80,Evil,V1' \
    --camera 'ABCDEFGHIJKLMNOPQRSTUVWXYZ-123456789,10.78.0.2,80,Long,V1' \
    --camera 'AAAA-123456-ABCDE,10.78.0.2,80,Front,V1.0' \
    --camera 'BBBB-000001-XYZAB,10.78.0.2,81,Yard,V2.0' \
    --camera 'AAAA-123456-ABCDE,10.78.0.2,82,Again,V1.0' \
    --camera 'CCCC-000002-QWERT,10.78.0.2,83,Gate,V2.0' > '$H/sim.out' 2>&1" &
SIM=$!
wait_for "$H/ns.out" ready || fail "no namespace for the cameras"
ip link add zoa type veth peer name zob netns $SIM || fail "no veth"
ip addr add 10.78.0.1/24 dev zoa && ip link set zoa up && ip route replace default dev zoa || fail "no route"
wait_for "$H/sim.out" listening || fail "zo-sim lan does not listen"
if [ $# -gt 0 ]; then
  "$@"
  exit $?
fi

export ZO_HOME="$H"
CLI="$B/tools/zo-cli"
DB="$H/Library/mirvane.sqlite"
"$CLI" devices add-region 区域 仓库 > "$H/region.out" 2>&1 || fail "no region"
"$CLI" devices lan --count 3 --seconds 30 --add 仓库 > "$H/lan1.out" 2> "$H/lan1.err" || fail "the first add failed"
# Each valid UID once, numbered from 1 in order of arrival.
[ "$(grep '^lan ' "$H/lan1.out" | cut -d' ' -f2 | tr '\n' ' ')" = "1 2 3 " ] || fail "not numbered 1 to 3"
[ "$(grep '^lan ' "$H/lan1.out" | cut -d' ' -f3 | sort | tr '\n' ' ')" = \
  "AAAA-123456-ABCDE BBBB-000001-XYZAB CCCC-000002-QWERT " ] || fail "not each valid UID once"
# The unusable UIDs are logged, once each however often they answer.
[ "$(grep -c 'unusable UID "../../etc/x"' "$H/lan1.err")" = 1 ] || fail "the hostile UID is not logged once"
[ "$(grep -c 'unusable UID "ABCDEFGHIJKLMNOPQRSTUVWXYZ-123456789"' "$H/lan1.err")" = 1 ] ||
  fail "the long UID is not logged once"
# Stored with the factory credentials under the highlighted region.
[ "$(sqlite3 "$DB" "SELECT dev_uid, view_acc, dev_pwd, view_pwd, fatherRegion FROM tab_Devices
     WHERE NOT isTheRegion ORDER BY dev_uid;" | tr '\n' ' ')" = \
  "AAAA-123456-ABCDE|admin|kevro|kevro|仓库 BBBB-000001-XYZAB|admin|kevro|kevro|仓库 CCCC-000002-QWERT|admin|kevro|kevro|仓库 " ] ||
  fail "rows not stored as found"

# Again: one long notice per UID, nothing stored, a non-zero exit.
"$CLI" devices lan --count 3 --seconds 30 --add 仓库 > "$H/lan2.out" 2>&1 && fail "the second add succeeded"
[ "$(grep -c '^notice .* 设备已经存在！$' "$H/lan2.out")" = 3 ] || fail "not one notice per UID"
[ "$(sqlite3 "$DB" "SELECT count(*) FROM tab_Devices;")" = 4 ] || fail "rows added twice"
echo "lan e2e ok"
