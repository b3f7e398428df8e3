#!/usr/bin/env bash
# Installs what is missing, builds the fracture demo and fractures the bundled
# torus twice (50 Voronoi cells, and a 4 x 4 x 4 tetrahedral lattice), writing
# the fragments to out/ as OBJ files with one group per fragment.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target fracture_demo
mkdir -p out
build/out/bin/fracture_demo samples/torus.obj out/torus_voronoi.obj --lattice voronoi --count 50 --seed 1
echo
build/out/bin/fracture_demo samples/torus.obj out/torus_tetra.obj --lattice tetra --cubes 4 --seed 1
