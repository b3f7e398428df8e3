# The simulated wall baked through the Animation rollout: one keyed node per
# piece, named after the wall, keyed at frames 0 to 99 and not at 100, each
# showing its piece where the modifier shows it at every frame looked at; with
# Delete After Explode on the new nodes are selected and the wall deleted in
# one undo entry that undo reverts.
#   qvhost rigid_bake.py WALL.obj OUTDIR
import math
import os
import sys

import qvhost

FRAMES = (0, 17, 40, 99)


def check(what, ok):
    if not ok:
        sys.exit("rigid_bake: " + what)


def vertices(path):
    with open(path) as f:
        return [tuple(float(v) for v in line.split()[1:4]) for line in f if line.startswith("v ")]


def all_near(a, b, tol):
    """Whether every point of a has a point of b within tol, and both have as many."""
    if len(a) != len(b):
        return False
    cells = {}
    for p in b:
        cells.setdefault(tuple(math.floor(c / tol) for c in p), []).append(p)
    for p in a:
        key = tuple(math.floor(c / tol) for c in p)
        near = (q for dx in (-1, 0, 1) for dy in (-1, 0, 1) for dz in (-1, 0, 1)
                for q in cells.get((key[0] + dx, key[1] + dy, key[2] + dz), ()))
        if not any(max(abs(p[i] - q[i]) for i in range(3)) <= tol for q in near):
            return False
    return True


wall_obj, out = sys.argv[1], sys.argv[2]
os.makedirs(out, exist_ok=True)
wall = qvhost.import_obj(wall_obj)[0]
wall.name = "wall"
wall.transform = qvhost.Matrix3(qvhost.Point3(1, 0, 0), qvhost.Point3(0, 1, 0), qvhost.Point3(0, 0, 1),
                                qvhost.Point3(0, 0, 30))
shatter = qvhost.create("QuarvexShatter")
wall.add_modifier(shatter)
shatter["fragment_type"] = 1
shatter["voronoi_type"] = 0
shatter["voronoi_irr_num"] = 8
shatter["fragment_go"] = True
rigid = qvhost.create("Quarvex_Rigid_Mod")
wall.add_modifier(rigid)
world = qvhost.create("QV_Bullet_World")
world["NodesList"] = [wall]
world["EndFrame"] = 100
qvhost.create_node(world)
pieces = wall.evaluate(0)["elements"]
qvhost.edit(world)
qvhost.press("World", 1005)
while qvhost.control("World", 1005)["checked"]:
    qvhost.pump(1)
qvhost.edit(None)

qvhost.edit(rigid)
check("the wall has no Animation rollout", "Animation" in [r[0] for r in qvhost.rollouts()])
qvhost.press("Animation", 2069)
baked = [n for n in qvhost.nodes() if n.name.startswith("wall_b_")]
check("%d nodes baked for %d pieces" % (len(baked), pieces), len(baked) == pieces)
check("names", sorted(n.name for n in baked) == sorted("wall_b_%d" % i for i in range(pieces)))
for n in baked:
    check("%s keyed at %r" % (n.name, n.controller.key_times()[:3]),
          n.controller.key_times() == [float(f) for f in range(100)])

size = None
for frame in FRAMES:
    qvhost.export_obj(os.path.join(out, "wall_%d.obj" % frame), wall, frame)
    qvhost.export_obj(os.path.join(out, "baked_%d.obj" % frame), baked, frame)
    shown = vertices(os.path.join(out, "wall_%d.obj" % frame))
    if size is None:
        size = math.dist([min(c) for c in zip(*shown)], [max(c) for c in zip(*shown)])
    check("frame %d: the baked nodes are not where the wall's pieces are" % frame,
          all_near(vertices(os.path.join(out, "baked_%d.obj" % frame)), shown, 1e-4 * size))
print("baked", len(baked), "pieces keyed at frames 0 to 99, matching the wall at frames", FRAMES)

rigid["ExplodeDel"] = True
before = len(qvhost.nodes())
qvhost.press("Animation", 2069)
check("the wall is still there", qvhost.find_node("wall") is None)
check("selection", sorted(n.name for n in qvhost.selection()) == sorted("wall_b_%d" % i for i in range(pieces)))
check("nodes after the bake with delete", len(qvhost.nodes()) == before + pieces - 1)
qvhost.undo()
check("undo did not bring the wall back", qvhost.find_node("wall") is not None)
check("undo took the baked nodes away", len(qvhost.nodes()) == before + pieces)
print("deleted after the bake in one undo entry")
