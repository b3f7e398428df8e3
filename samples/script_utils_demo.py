# Three boxes in one mesh, taken apart by the scripting utilities the way a
# script would: Geometry.explodeToElements makes a node of each box (pivots
# at the box centres, the boxes where they were) and writes them to one OBJ,
# a group per node; Utils.blendMatrices prints the transform halfway between
# the first two. Checks that the new nodes hold the source's faces and
# volume; a result that fails is kept as boxes_exploded.failed-check.obj and
# the script exits 1.
#
#   qvhost samples/script_utils_demo.py [IN.obj] [OUT_DIR]
#
# Defaults: samples/three_boxes.obj, out/script_utils/.
import os
import sys
import tempfile

import qvhost as q
from obj_pieces import read

args = sys.argv[1:] + [None] * 2
source_path = args[0] or "samples/three_boxes.obj"
out_dir = args[1] or os.path.join("out", "script_utils")
os.makedirs(out_dir, exist_ok=True)


def faces_and_volume(path):
    pieces = read(path)
    return sum(len(p.faces) for p in pieces), sum(p.volume() for p in pieces), pieces


source = q.import_obj(source_path)[0]
with tempfile.TemporaryDirectory() as scratch:
    q.export_obj(os.path.join(scratch, "source.obj"), source)
    faces, volume, _ = faces_and_volume(os.path.join(scratch, "source.obj"))

made = q.Geometry.explodeToElements(source)
if not made:
    sys.exit("script_utils_demo: the explode made no node")
out = os.path.join(out_dir, "boxes_exploded.obj")
q.export_obj(out, made)
made_faces, made_volume, groups = faces_and_volume(out)
kept = abs(made_volume - volume) <= 1e-4 * abs(volume)
print("exploded %s into %d nodes, %d groups: faces %d of %d, volume kept %s (%.6f of %.6f)"
      % (source.name, len(made), len(groups), made_faces, faces, "ok" if kept else "MISMATCH", made_volume, volume))
for n in made:
    t = n.transform[3]
    print("  %s: pivot at (%g, %g, %g)" % (n.name, t[0], t[1], t[2]))
if len(made) >= 2:
    half = q.Utils.blendMatrices(made[0].transform, made[1].transform, 0.5)
    rows = " ".join("[%s]" % " ".join("%g" % c for c in half[r]) for r in range(4))
    print("halfway between %s and %s: %s" % (made[0].name, made[1].name, rows))
print("wrote", out)
if len(groups) != len(made) or made_faces != faces or not kept:
    failed = os.path.splitext(out)[0] + ".failed-check.obj"
    os.replace(out, failed)
    sys.exit("script_utils_demo: the result fails the check; kept as " + failed)
