#!/usr/bin/env bash
# Installs what is missing, builds the headless host with the Shatter plug-in
# and fractures the bundled torus through the Shatter modifier (30 Voronoi
# points, samples/shatter_demo.py); then the core-only demo fractures it twice
# more (50 Voronoi cells, and a 4 x 4 x 4 tetrahedral lattice). Every run
# writes its fragments to out/ as an OBJ file with one group per fragment.
# Then the Rigid plug-in drops the bundled wall, shattered into 30 pieces,
# onto the ground (samples/rigid_demo.py): one OBJ per frame in out/rigid/
# and the simulated scene out/rigid/wall_sim.qvs, which it loads again to
# write the same frames (wall_loaded_frame_*.obj) from the saved results.
# Last, the Rigid plug-in holds the fractured wall together with a
# connectivity object and breaks it with a ball (samples/rigid_connect_demo.py:
# one OBJ per frame and the scene in out/connect/).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target qvhost QVShatter_Max_2025 Quarvex_Rigid fracture_demo
mkdir -p out
build/out/bin/qvhost samples/shatter_demo.py samples/torus.obj out/torus_shatter.obj 30
echo
build/out/bin/qvhost samples/rigid_demo.py samples/wall.obj out/rigid 30 100
echo
build/out/bin/fracture_demo samples/torus.obj out/torus_voronoi.obj --lattice voronoi --count 50 --seed 1
echo
build/out/bin/fracture_demo samples/torus.obj out/torus_tetra.obj --lattice tetra --cubes 4 --seed 1
echo
build/out/bin/qvhost samples/rigid_connect_demo.py samples/wall.obj out/connect 40 60
