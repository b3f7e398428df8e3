# Records the Rigid demo's simulated wall into a cache file and plays it back
# in a fresh host, all through the cache object's script interface
# QV_Cache_Fns; then bakes the wall into one keyed node per piece, records
# those, explodes the cache into keyed objects and thins their keys.
#
#   qvhost samples/cache_demo.py [SCENE.qvs] [OUT_DIR]          record, explode, reduce
#   qvhost samples/cache_demo.py --play [SCENE.qvs] [OUT_DIR]   play back and check
#
# Defaults: out/rigid/wall_sim.qvs (samples/rigid_demo.py saves it, with the
# frames it wrote, wall_frame_NNN.obj, beside it) and out/cache.
#
# The first run loads the scene, creates a QV_Cache by class name, puts the
# wall in its record list with deformations on and records OUT_DIR/wall.qvc.
# It then bakes the wall with the Rigid modifier's Bake into one keyed node
# per piece, records them into OUT_DIR/pieces.qvc, explodes that cache at
# every frame into one keyed object per element (each matching the playback
# within 1e-4 of the wall's size at every frame), reduces their keys with a
# threshold of 0.02 (each piece stays within 0.02 units and 0.02 radians of
# where it was) and undoes the reduction, which brings every key back.
#
# The second run creates a QV_Cache alone, gives it OUT_DIR/wall.qvc, writes
# OUT_DIR/cache_frame_NNN.obj for every frame and checks each against the
# Rigid demo's frame within 1e-4 of the wall's size. The last frame holds the
# frame before it: the deformation pass does not sample the end frame.
#
# A missing scene or a check that fails prints why and exits 1.
import math
import os
import sys

import qvhost as q

TOLERANCE = 1e-4
THRESHOLD = 0.02
BAKE_BUTTON = 2069


def fail(why):
    sys.exit("cache_demo: " + why)


def vertices(path):
    with open(path) as f:
        return [tuple(float(c) for c in line.split()[1:4]) for line in f if line.startswith("v ")]


def size_of(points):
    return math.dist([min(c) for c in zip(*points)], [max(c) for c in zip(*points)])


def farthest(a, b, tol):
    """The largest distance from a point of a to its nearest point of b
    when every point of a has one within tol and both have as many (else inf)."""
    if len(a) != len(b):
        return math.inf
    cells = {}
    for p in b:
        cells.setdefault(tuple(math.floor(c / tol) for c in p), []).append(p)
    worst = 0.0
    for p in a:
        key = tuple(math.floor(c / tol) for c in p)
        near = [max(abs(p[i] - r[i]) for i in range(3)) for dx in (-1, 0, 1) for dy in (-1, 0, 1)
                for dz in (-1, 0, 1) for r in cells.get((key[0] + dx, key[1] + dy, key[2] + dz), ())]
        best = min(near, default=math.inf)
        if best > tol:
            return math.inf
        worst = max(worst, best)
    return worst


def rotation_angle(a, b):
    """The angle of the rotation between two transforms' (unscaled) axes."""
    axes_a = [[c / math.sqrt(sum(x * x for x in row)) for c in row] for row in a[:3]]
    axes_b = [[c / math.sqrt(sum(x * x for x in row)) for c in row] for row in b[:3]]
    trace = sum(sum(axes_a[i][k] * axes_b[i][k] for k in range(3)) for i in range(3))
    return math.acos(max(-1.0, min(1.0, (trace - 1.0) / 2.0)))


def key_count(nodes):
    total = 0
    for n in nodes:
        tm = n.controller
        for c in (tm.position_controller, tm.rotation_controller, tm.scale_controller):
            if c is not None:
                total += len(c.key_times())
    return total


args = sys.argv[1:]
play = "--play" in args
args = [a for a in args if a != "--play"] + [None, None]
scene = args[0] or "out/rigid/wall_sim.qvs"
out_dir = args[1] or "out/cache"
scene_dir = os.path.dirname(os.path.abspath(scene))
if not os.path.isfile(scene):
    fail("no scene %s: run samples/rigid_demo.py first" % scene)
first_frame = os.path.join(scene_dir, "wall_frame_000.obj")
if not os.path.isfile(first_frame):
    fail("no %s beside the scene: run samples/rigid_demo.py first" % first_frame)
wall_size = size_of(vertices(first_frame))
os.makedirs(out_dir, exist_ok=True)
wall_cache = os.path.join(out_dir, "wall.qvc")

if play:
    player = q.create("QV_Cache")
    node = q.create_node(player, "Cache")
    player["fileName"] = wall_cache
    node.evaluate(0)
    fns = player.QV_Cache_Fns
    if fns.cacheNumNodes == 0:
        fail("%s does not play" % wall_cache)
    last = int(round(fns.cacheEnd))
    worst = 0.0
    for frame in range(last + 1):
        path = os.path.join(out_dir, "cache_frame_%03d.obj" % frame)
        q.export_obj(path, node, time=frame)
        wanted = os.path.join(scene_dir, "wall_frame_%03d.obj" % min(frame, last - 1))
        if not os.path.isfile(wanted):
            fail("no %s to check frame %d against" % (wanted, frame))
        off = farthest(vertices(path), vertices(wanted), TOLERANCE * wall_size)
        if off == math.inf:
            fail("frame %d is not where the wall was (%s against %s)" % (frame, path, wanted))
        worst = max(worst, off)
    print("played back %d frames of %s: every vertex within %.1e of the wall's size (worst %.2e)"
          % (last + 1, os.path.basename(wall_cache), TOLERANCE, worst / wall_size))
    sys.exit(0)

q.load_scene(scene)
walls = [n for n in q.nodes() if any("Rigid" in m.class_name for m in n.modifiers)]
if len(walls) != 1:
    fail("the scene has %d nodes with a Rigid modifier, not one" % len(walls))
wall = walls[0]
start, end = (int(round(f)) for f in q.animation_range())


def record(nodes, name, deform):
    """A QV_Cache in a node of its own that records nodes into OUT_DIR/NAME.qvc
    and plays it: the object, its node and its script interface."""
    obj = q.create("QV_Cache")
    node = q.create_node(obj, name.capitalize())
    obj["nodes"] = nodes
    obj["recStart"] = start
    obj["recEnd"] = end
    obj["pb_recWriteDeform"] = deform
    fns = obj.QV_Cache_Fns
    if not fns.record(fileName=os.path.join(out_dir, name)):
        fail("recording %s failed" % name)
    node.evaluate(start)  # the object plays its new file from its next evaluation on
    return obj, node, fns


recorder, _, fns = record([wall], "wall", True)
print("recorded %s into %s: %d element, frames %g to %g, %d samples"
      % (wall.name, os.path.basename(recorder["fileName"]), fns.cacheNumNodes, fns.cacheStart, fns.cacheEnd,
         fns.cacheNumSamples))

# One keyed node per piece, recorded into a cache of its own.
rigid = next(m for m in wall.modifiers if "Rigid" in m.class_name)
before = set(n.name for n in q.nodes())
q.edit(rigid)
q.press("Animation", BAKE_BUTTON)
q.edit(None)
pieces = [n for n in q.nodes() if n.name not in before]
if not pieces:
    fail("the bake made no nodes")
_, cache_node, fns = record(pieces, "pieces", False)

exploded = fns.explode(q.Interval(start, end), 1, reduceKeys=False)
if len(exploded) != fns.cacheNumNodes:
    fail("explode made %d objects for %d elements" % (len(exploded), fns.cacheNumNodes))
tm_at = {}
worst = 0.0
for frame in range(start, end + 1):
    got = os.path.join(out_dir, "exploded.obj")
    shown = os.path.join(out_dir, "played.obj")
    q.export_obj(got, exploded, time=frame)
    q.export_obj(shown, cache_node, time=frame)
    off = farthest(vertices(got), vertices(shown), TOLERANCE * wall_size)
    if off == math.inf:
        fail("frame %d: the exploded objects are not where the cache plays its pieces" % frame)
    worst = max(worst, off)
    q.set_time(frame)
    tm_at[frame] = [n.transform for n in exploded]
print("exploded %d pieces at %d frames into keyed objects: within %.1e of the wall's size of the playback"
      % (len(exploded), end - start + 1, TOLERANCE))

keys = key_count(exploded)
if not fns.reduceKeys(exploded, q.Interval(start, end), 1, thresh=THRESHOLD):
    fail("reduceKeys failed")
reduced = key_count(exploded)
moved = turned = 0.0
for frame in range(start, end + 1):
    q.set_time(frame)
    for n, was in zip(exploded, tm_at[frame]):
        now = n.transform
        moved = max(moved, math.dist(now[3], was[3]))
        turned = max(turned, rotation_angle(now, was))
if reduced >= keys:
    fail("reduceKeys left %d of %d keys" % (reduced, keys))
if moved > THRESHOLD * 1.001 or turned > THRESHOLD * 1.001:
    fail("reduced pieces moved %g units and turned %g radians" % (moved, turned))
print("reduced keys of %d exploded pieces %d -> %d: within %.3f units and %.3f radians of the playback"
      " (threshold %g)" % (len(exploded), keys, reduced, moved, turned, THRESHOLD))
q.undo()
if key_count(exploded) != keys:
    fail("undo brought back %d of %d keys" % (key_count(exploded), keys))
print("undo brought back all %d keys" % keys)
