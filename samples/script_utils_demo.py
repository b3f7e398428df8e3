# Three boxes in one mesh, taken apart by the scripting utilities the way a
# script would: Geometry.explodeToElements makes a node of each box (pivots
# at the box centres, the boxes where they were) and writes them to one OBJ,
# a group per node; Utils.blendMatrices prints the transform halfway between
# the first two; Utils.linkAndBake bakes the first box to a helper that
# moves along a line over frames 0 to 100, and Utils.reduceKeys thins the
# baked keys, the key counts printed before and after. Checks that the new
# nodes hold the source's faces and volume, that the bake keyed every frame
# and that the reduction dropped keys while the box stays on its path; a
# result that fails is kept as boxes_exploded.failed-check.obj and the
# script exits 1.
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


def key_counts(node):
    c = node.controller
    return tuple(len(k.key_times()) for k in (c.position_controller, c.rotation_controller, c.scale_controller))


def positions(node, frames):
    out = []
    for f in frames:
        q.set_time(f)
        out.append(node.transform.translation)
    return out


baked_ok = True
if made:
    box = made[0]
    carrier = q.create_node(q.create("Point"), "Carrier")
    with q.animate():
        for frame, at in ((0, (0, 0, 0)), (100, (100, 50, 20))):
            q.set_time(frame)
            carrier.transform = q.Matrix3(row3=at)
    q.set_time(0)
    frames = range(0, 101, 10)
    before = positions(box, [0])[0]
    path = [tuple(before[i] + (f, f / 2, f / 5)[i] for i in range(3)) for f in frames]
    q.Utils.linkAndBake(carrier, [box])
    baked = key_counts(box)
    q.Utils.reduceKeys(box, q.Interval(0, 100), q.Time(1))
    reduced = key_counts(box)
    q.set_time(0)
    drift = max(max(abs(p[i] - w[i]) for i in range(3)) for p, w in zip(positions(box, frames), path))
    print("baked %s to %s: keys position %d, rotation %d, scale %d; reduced to %d, %d, %d; off its path by %.6f"
          % ((box.name, carrier.name) + baked + reduced + (drift,)))
    baked_ok = baked[0] == 101 and baked[1] == 101 and reduced[0] < baked[0] and drift <= 0.05
if len(groups) != len(made) or made_faces != faces or not kept or not baked_ok:
    failed = os.path.splitext(out)[0] + ".failed-check.obj"
    os.replace(out, failed)
    sys.exit("script_utils_demo: the result fails the check; kept as " + failed)
