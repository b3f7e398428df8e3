#!/usr/bin/env bash
# Installs what is missing, builds the headless host, every plug-in and
# fracture_demo, and runs the samples one after the other:
#   shatter  the torus through the Shatter modifier (samples/shatter_demo.py)
#   rigid    the wall in pieces falling onto the ground, saved and played back (samples/rigid_demo.py)
#   cache    the rigid sample's wall recorded into a cache and played back in a fresh host; its pieces
#            baked, recorded, exploded into keyed objects and key-reduced (samples/cache_demo.py)
#   voronoi  the torus through fracture_demo, 50 Voronoi cells
#   tetra    the torus through fracture_demo, a 4 x 4 x 4 tetrahedral lattice
#   connect  the wall held by a connectivity object, broken by a ball (samples/rigid_connect_demo.py)
#   bomb     the wall blown up by a bomb beside it (samples/rigid_bomb_demo.py)
#   qvbp     ten boxes dropped onto a ground slab through the qvbp interface (samples/qvbp_demo.py)
#   clusters the wall in 60 pieces grouped around 8 seeds and exploded to nodes (samples/clusters_demo.py)
#   cracks   the wall shattered, then cracked about its base (samples/cracks_demo.py)
#   utils    three boxes in one mesh exploded to a node each, two transforms blended, one box baked to a
#            moving helper and its keys thinned (samples/script_utils_demo.py)
#   trace    a logo traced, fractured, extended and shelled, with a shape of its borders (samples/trace_demo.py)
# Each sample's whole output goes to out/logs/NAME.log; the terminal gets what
# it made, its own check, where its files are and the time, or, when it fails,
# its last lines. The demo exits 1 when any sample fails.
#
#   scripts/demo.sh [NAME=IN.obj ...]     # feeds sample NAME another mesh
#
# QV_DEMO_BUILD names a built tree to run from instead, with nothing
# installed or built; QV_DEMO_OUT another folder than out/.
set -uo pipefail
cd "$(dirname "$0")/.."
out=${QV_DEMO_OUT:-out}
logs=$out/logs
names=(shatter rigid cache voronoi tetra connect bomb qvbp clusters cracks utils trace)
declare -A mesh=([shatter]=samples/torus.obj [rigid]=samples/wall.obj [voronoi]=samples/torus.obj
                 [tetra]=samples/torus.obj [connect]=samples/wall.obj [bomb]=samples/wall.obj
                 [qvbp]=samples/qvbp_boxes.obj [clusters]=samples/wall.obj [cracks]=samples/wall.obj
                 [utils]=samples/three_boxes.obj [trace]=samples/trace_logo.png)
for arg in "$@"; do
  name=${arg%%=*}
  if [ "$name" = "$arg" ] || [ -z "${mesh[$name]+set}" ]; then
    takes=()
    for n in "${names[@]}"; do [ -n "${mesh[$n]+set}" ] && takes+=("$n"); done
    echo "demo: arguments are NAME=IN.obj with NAME one of ${takes[*]}, not '$arg'" >&2
    exit 2
  fi
  mesh[$name]=${arg#*=}
done
mkdir -p "$logs"

# Seconds since a reading of EPOCHREALTIME, to a tenth.
since() {
  local now=$EPOCHREALTIME
  local us=$(( 10#${now//[.,]/} - 10#${1//[.,]/} ))
  printf '%d.%d' $((us / 1000000)) $((us / 100000 % 10))
}
begin=$EPOCHREALTIME

build=${QV_DEMO_BUILD:-build}
if [ -z "${QV_DEMO_BUILD:-}" ]; then
  scripts/install-deps.sh || exit 1
  if ! { cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
         cmake --build build -j"$(nproc)" --target qv_demo; } >"$logs/build.log" 2>&1; then
    echo "build: FAILED; the last lines of $logs/build.log:"
    tail -n 15 "$logs/build.log" | sed 's/^/  | /'
    exit 1
  fi
  plugins=$(cd build/out/plugins && ls | tr '\n' ' ')
  echo "build: qvhost, fracture_demo and the plug-ins ${plugins}in $(since "$begin") s ($logs/build.log)"
fi
bin=$build/out/bin
failed=()

# run NAME PATTERN FILES COMMAND...: PATTERN picks the log's lines that say
# what the sample made and what its check found; FILES says where they are.
run() {
  local name=$1 pattern=$2 files=$3 log=$logs/$1.log start=$EPOCHREALTIME rc=0
  shift 3
  "$@" >"$log" 2>&1 || rc=$?
  if [ "$rc" = 0 ]; then
    printf '%-8s ok     %5s s  %s\n' "$name" "$(since "$start")" "$log"
    grep -E "$pattern" "$log" | sed 's/^/  /'
    echo "  files: $files"
  else
    failed+=("$name")
    printf '%-8s FAILED %5s s  exit %s; the last lines of %s:\n' "$name" "$(since "$start")" "$rc" "$log"
    tail -n 6 "$log" | sed 's/^/  | /'
  fi
}

run shatter '^(fragments |closed: |volume: |exploded into )' "$out/torus_shatter.obj, .qvscene" \
  "$bin/qvhost" samples/shatter_demo.py "${mesh[shatter]}" "$out/torus_shatter.obj" 30
run rigid '^(shattered |simulated |frame 100 |scene loaded |deepest point |rest|ground|on the ground)' \
  "$out/rigid/wall_frame_NNN.obj, wall_loaded_frame_NNN.obj, wall_sim.qvs" \
  "$bin/qvhost" samples/rigid_demo.py "${mesh[rigid]}" "$out/rigid" 30 100
# The cache sample plays in a second host what the first one recorded.
run cache '^(reduced |played back )' "$out/cache/wall.qvc, pieces.qvc, cache_frame_NNN.obj" \
  bash -c '"$0" samples/cache_demo.py "$1" "$2" && "$0" samples/cache_demo.py --play "$1" "$2"' \
  "$bin/qvhost" "$out/rigid/wall_sim.qvs" "$out/cache"
run voronoi '^(fragments|closed|volume):' "$out/torus_voronoi.obj" \
  "$bin/fracture_demo" "${mesh[voronoi]}" "$out/torus_voronoi.obj" --lattice voronoi --count 50 --seed 1
run tetra '^(fragments|closed|volume):' "$out/torus_tetra.obj" \
  "$bin/fracture_demo" "${mesh[tetra]}" "$out/torus_tetra.obj" --lattice tetra --cubes 4 --seed 1
run connect '^(fractured |Show Connections|Connects Remain|pieces that fell)' \
  "$out/connect/wall_connect_NNN.obj, wall_connect.qvs" \
  "$bin/qvhost" samples/rigid_connect_demo.py "${mesh[connect]}" "$out/connect" 40 60
run bomb '^(shattered |bomb |kept: |moved: )' "$out/bomb/wall_bomb_NNN.obj, wall_bomb.qvs" \
  "$bin/qvhost" samples/rigid_bomb_demo.py "${mesh[bomb]}" "$out/bomb" 30 30
run qvbp '^(bodies: |simulated |frame 100|on the ground|contacts )' "$out/qvbp/boxes_frame_NNN.obj" \
  "$bin/qvhost" samples/qvbp_demo.py "${mesh[qvbp]}" "$out/qvbp" 100
run clusters '^(exploded into |pieces in the nodes |faces |closed |volume kept )' "$out/clusters/wall_clusters.obj" \
  "$bin/qvhost" samples/clusters_demo.py "${mesh[clusters]}" "$out/clusters"
run cracks '^(shattered |cracked |closed: |volume: |fewer )' "$out/cracks/wall_cracks.obj" \
  "$bin/qvhost" samples/cracks_demo.py "${mesh[cracks]}" "$out/cracks/wall_cracks.obj" 40
run utils '^(exploded |halfway |baked )' "$out/script_utils/boxes_exploded.obj" \
  "$bin/qvhost" samples/script_utils_demo.py "${mesh[utils]}" "$out/script_utils"
run trace '^(traced |check: )' "$out/trace/trace_logo.obj" \
  "$bin/qvhost" samples/trace_demo.py "${mesh[trace]}" "$out/trace"

status=0
[ ${#failed[@]} = 0 ] || status=1
echo "demo: ${#names[@]} samples, $((${#names[@]} - ${#failed[@]})) ok, ${#failed[@]} failed${failed[*]:+ (${failed[*]})}," \
  "$(since "$begin") s; exit $status"
exit "$status"
