# A cache of ten falling, spinning boxes played by a QV_Cache made by class
# name: its mesh at frames 0, 50 and 100, exported as OBJ, against the
# recorded boxes' world vertices, within 1e-5 of the scene's size.
#   qvhost play_boxes.py CACHE.qvc EXPECTED.txt OUT_DIR
# EXPECTED holds per frame a line "frame F SIZE" and then its vertices.
import os
import sys
import qvhost as q

cache, expected_path, out_dir = sys.argv[1], sys.argv[2], sys.argv[3]

expected = {}
size = 0.0
frame = None
for line in open(expected_path):
    parts = line.split()
    if parts[0] == "frame":
        frame = int(parts[1])
        size = float(parts[2])
        expected[frame] = []
    else:
        expected[frame].append(tuple(float(v) for v in parts))

def obj_vertices(path):
    return [tuple(float(v) for v in line.split()[1:4]) for line in open(path) if line.startswith("v ")]

player = q.create("QV Cache")
node = q.create_node(player, "Boxes")
player["fileName"] = cache
print("class", player.class_name, "file set", os.path.basename(player["fileName"]))
for f in sorted(expected):
    out = os.path.join(out_dir, "boxes_%03d.obj" % f)
    q.export_obj(out, [node], time=f)
    got = obj_vertices(out)
    want = expected[f]
    worst = max(max(abs(a - b) for a, b in zip(g, w)) for g, w in zip(got, want)) if got else float("inf")
    ok = len(got) == len(want) and worst <= 1e-5 * size
    print("frame", f, "vertices", len(got), "of", len(want), "ok" if ok else "off by %g" % worst)
