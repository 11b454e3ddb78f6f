#!/usr/bin/env bash
# A client left running all day: the real client under zo-drive (on xvfb-run's display) beside the
# rig's four simulated cameras, doing N rounds of one kind of operator action; after each round it
# prints the round, the client's resident set (KiB), its threads, its open descriptors and the widgets
# that exist (the shot's app/widgets). Growth shows as a last round above the second. Not run by
# `make test`; from the source folder, with a build in build/:
#   bench/client_rounds.sh KIND N OUT
# KIND: pages (every top page, the settings and camera-parameter pages), plocal, premote, pparams,
# psettings (one of them and back to live), dialogs (the device page's forms opened and cancelled),
# grid (the grid sizes in turn), conn (a camera disconnected and connected from the tree menu),
# record (a recording started and stopped), drop (the first camera killed and started again).
# The client's home (with the script and the shots) is left in a new folder below /tmp.
# With KILLEND set the client is killed after the last round (for heaptrack: PRE="heaptrack -o F").
if [ -z "$ZO_HOME" ]; then
  SRC=$(cd "$(dirname "$0")/.." && pwd)
  HOMEDIR=$(mktemp -d)
  exec taskset -c 2-7 "$SRC/scripts/netns-run" "$SRC/scripts/sim-rig" --build "$SRC/build" --home "$HOMEDIR" \
    -n 4 --size 160x96 -- "$0" "$@"
fi
KIND=$1; N=$2; OUT=$3; B=$(cd "$(dirname "$0")/.." && pwd)/build
# The drop kills and starts a camera found by its UID: only in a network namespace of this run's own.
if [ "$KIND" = drop ] && [ "$(readlink /proc/self/ns/net)" = "$(readlink /proc/1/ns/net)" ]; then
  echo "client_rounds: drop needs a network namespace of its own (run as root)" >&2
  exit 2
fi
D=$ZO_HOME/leak; mkdir -p $D; : > $D/ack; : > $OUT
U1=SIMR-000001-ABCDE
S=$D/script.txt
{
  echo "wait-for liveShowVC visible 10"
  for i in 1 2 3 4; do echo "wait-state SIMR-00000$i-ABCDE 4 60"; done
  echo "page local"; echo "wait-for UserLoginWindowController visible 10"; echo 'login admin ""'
  echo "wait-for localPlayVC visible 10"; echo "page live"; echo "wait-for liveShowVC visible 10"
  for k in $(seq 1 $N); do
    case $KIND in
      pages)
        echo "page local"; echo "wait-for localPlayVC visible 10"
        echo "page remote"; echo "wait-for onlinePlayVC visible 10"
        echo "page settings"; echo "wait-for settingVC visible 10"
        echo "click devices"; echo "wait-for DeviceManageViewController visible 10"
        echo "click params"; echo "wait-for outLineV visible 10"; echo "row outLineV $U1"
        for p in alarm sd account system wifi; do echo "click $p"; echo "wait 300"; done
        echo "click users"; echo "wait 200"; echo "click other"; echo "wait 200"; echo "click version"; echo "wait 200"
        echo "page live"; echo "wait-for liveShowVC visible 10" ;;
      dialogs)
        echo "page settings/devices"; echo "wait-for DeviceManageViewController visible 10"
        echo "row outLineV Rig"; echo "click addRegionBtn"; echo "confirm no"
        echo "click modifyRegionBtn"; echo "confirm no"
        echo "click enterDevUidBtn"; echo "confirm no"
        echo "row outLineV $U1 ($U1)"; echo "click modifyDeviceBtn"; echo "confirm no"
        echo "page live"; echo "wait-for liveShowVC visible 10" ;;
      grid)
        for m in 2 0 1 3; do echo "click liveBarGridSize"; echo "wait-for liveGridChooser visible 30"; echo "click liveGridMode$m"; echo "wait 300"; echo "click liveBarGridSize"; echo "wait-for liveGridChooser hidden 10"; done ;;
      conn)
        echo "row liveDeviceTree $U1"; echo "right-click liveDeviceTree"; echo "menu 断开设备"
        echo "wait-state $U1 0 30"
        echo "row liveDeviceTree $U1"; echo "right-click liveDeviceTree"; echo "menu 连接设备"
        echo "wait-state $U1 4 60" ;;
      plocal) echo "page local"; echo "wait-for localPlayVC visible 10"; echo "page live"; echo "wait-for liveShowVC visible 10" ;;
      premote) echo "page remote"; echo "wait-for onlinePlayVC visible 10"; echo "page live"; echo "wait-for liveShowVC visible 10" ;;
      pparams)
        echo "page settings"; echo "wait-for settingVC visible 10"
        echo "click params"; echo "wait-for outLineV visible 10"; echo "row outLineV $U1"
        for p in alarm sd account system wifi; do echo "click $p"; echo "wait 300"; done
        echo "page live"; echo "wait-for liveShowVC visible 10" ;;
      psettings)
        echo "page settings"; echo "wait-for settingVC visible 10"
        echo "click devices"; echo "wait-for DeviceManageViewController visible 10"
        echo "click users"; echo "wait 200"; echo "click other"; echo "wait 200"; echo "click version"; echo "wait 200"
        echo "page live"; echo "wait-for liveShowVC visible 10" ;;
      record)
        echo "click livePane0"; echo "click liveBarRecord"; echo "wait 1500"; echo "click liveBarRecord"; echo "wait 500" ;;
      drop)
        echo "shot $D/k$k"; echo "wait-file $D/ack <k$k> 1 60"
        echo "wait-state $U1 !4 90"; echo "shot $D/d$k"; echo "wait-file $D/ack <d$k> 1 60"
        echo "wait-state $U1 4 90" ;;
    esac
    echo "wait 500"; echo "shot $D/r$k"; echo "wait-file $D/ack <r$k> 1 60"
  done
  echo quit
} > $S
taskset -c 2-7 xvfb-run -a -s "-screen 0 1920x1080x24" $PRE $B/tools/zo-drive/zo-drive $S > $D/drive.out 2> $D/drive.err &
XP=$!
pid=""
sample() {
  [ -z "$pid" ] && pid=$(pgrep --ns $$ --nslist net -f -n "zo-drive/zo-drive $S")
  local rss thr fd w
  rss=$(awk '/VmRSS/{print $2}' /proc/$pid/status); thr=$(ls /proc/$pid/task | wc -l); fd=$(ls /proc/$pid/fd | wc -l)
  w=$(python3 -c "import json,sys;print(json.load(open(sys.argv[1]))['pages']['app'].get('widgets','?'))" $D/r$1.json 2>/dev/null || echo '?')
  echo "$1 $rss $thr $fd $w" >> $OUT
}
for k in $(seq 1 $N); do
  while :; do
    if [ $KIND = drop ]; then
      if [ -e $D/k$k.json ] && ! grep -q "<k$k>" $D/ack; then
        cpid=$(pgrep --ns $$ --nslist net -f -n "zo-sim camera.*$U1")
        tr '\0' ' ' < /proc/$cpid/cmdline > $D/camcmd; kill $cpid; echo "<k$k>" >> $D/ack
      fi
      if [ -e $D/d$k.json ] && ! grep -q "<d$k>" $D/ack; then
        eval "$(cat $D/camcmd)" '<>' $ZO_HOME/rig/$U1.in '>>' $D/cam.log '2>&1' '&'; echo $! > $D/cam.pid; echo "<d$k>" >> $D/ack
      fi
    fi
    [ -e $D/r$k.json ] && break
    kill -0 $XP 2>/dev/null || { echo "driver ended early" >> $OUT; tail -5 $D/drive.err >> $OUT; exit 1; }
    sleep 0.2
  done
  sample $k
  if [ -n "$KILLEND" ] && [ $k = $N ]; then kill -9 $pid; fi
  echo "<r$k>" >> $D/ack
done
wait $XP; echo "exit $?" >> $OUT
if [ -s $D/cam.pid ]; then kill "$(cat $D/cam.pid)"; fi
cat $OUT
