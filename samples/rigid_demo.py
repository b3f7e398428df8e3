# Breaks a wall with the Shatter modifier and lets the pieces fall under the
# Rigid simulation, driven the way a user drives the command panel: drag a
# world object into the scene, open its rollouts, select the wall and add it
# with Add.. (it gets a Rigid modifier), press Range and let the run go to
# the end. Then it writes one OBJ per frame (a group per piece) and the
# simulated scene, and prints the piece count of each frame. Last it loads
# the scene it saved, which plays the results back without simulating, and
# writes every frame again: the same files. On the way it checks that the
# pieces came to rest on the ground: no point sinks under it by more than 1 %
# of the wall's height at any frame, and over the last frames every vertex
# moves slower than 1 % of that height per second.
#
#   qvhost samples/rigid_demo.py [IN.obj] [OUT_DIR] [COUNT] [FRAMES]
#
# Defaults: samples/wall.obj, out/, 30 pieces, 100 frames. The wall is
# lifted 10 units first, so that its pieces drop onto the world's ground
# plane.
import math
import os
import sys

import qvhost

NODES = "Simulation Objects"
ADD, LIST = 2029, 2033
RANGE_BUTTON, END_SPINNER = 1005, 2025


def fail(why):
    sys.exit("rigid_demo: " + why)


def whole(arg, name, default):
    try:
        value = int(arg) if arg is not None else default
    except ValueError:
        fail("%s must be a whole number, not %r" % (name, arg))
    if value < 1:
        fail("%s must be at least 1" % name)
    return value


args = sys.argv[1:] + [None] * 4
source = args[0] or "samples/wall.obj"
out_dir = args[1] or "out"
count = whole(args[2], "COUNT", 30)
frames = whole(args[3], "FRAMES", 100)
os.makedirs(out_dir, exist_ok=True)

wall = qvhost.import_obj(source)[0]
shatter = qvhost.create("QuarvexShatter")
wall.add_modifier(shatter)
wall.evaluate()
shatter["fragment_type"] = 1      # Voronoi point cloud
shatter["voronoi_type"] = 0       # random points
shatter["voronoi_irr_num"] = count
shatter["fragment_go"] = True
broken = wall.evaluate(0)
if broken["errors"]:
    fail("the Shatter pass failed: " + "; ".join(broken["errors"]))
print("shattered", wall.name, "into", broken["elements"], "pieces")

# Lift the wall so that it falls: its pieces land on the ground at the world.
lift = 10.0
wall.transform = qvhost.Matrix3(row3=(0, 0, lift))

# The world object: press at the scene's origin, drag 120 pixels, release.
world_node = qvhost.create_with_mouse("QV_Bullet", [(320, 240), (380, 240), (440, 240)])
world = world_node.object
colour = world_node.wire_color
print("world", world_node.name, "size", world["Size"], "wire colour", colour)
if not all(55 <= c <= 254 for c in colour):
    fail("the wire colour %r is out of range" % (colour,))

qvhost.edit(world)
print("rollouts", [title for title, _, _ in qvhost.rollouts()])
qvhost.select(wall)
for attempt in (1, 2):
    qvhost.answer_select_by_name([wall])
    qvhost.press(NODES, ADD)
    rows = qvhost.control(NODES, LIST)["rows"]
    print("Add.. %d: listed %s, wall modifiers %s" % (attempt, rows, [repr(m) for m in wall.modifiers]))
if rows != [wall.name]:
    fail("the wall is not listed once: %r" % rows)
# The viewport shows the wall with its new modifier, which takes its mesh.
wall.evaluate(0)

qvhost.type_text("World", END_SPINNER, frames)
qvhost.set_animation_range(0, frames)
qvhost.press("World", RANGE_BUTTON)
pumps = 0
while qvhost.control("World", RANGE_BUTTON)["checked"]:
    qvhost.pump(1)
    pumps += 1
    if pumps > 10 * frames + 100:
        fail("the run did not stop")
print("simulated", frames, "frames in", pumps, "ticks")

def vertices(path):
    with open(path) as f:
        return [tuple(float(c) for c in line.split()[1:4]) for line in f if line.startswith("v ")]


REST_FRAMES = 5
deepest, fastest, before = 0.0, 0.0, None
for frame in range(frames + 1):
    path = os.path.join(out_dir, "wall_frame_%03d.obj" % frame)
    qvhost.export_obj(path, wall, time=frame, elements_as_groups=True)
    print("frame", frame, "pieces", wall.evaluate(frame)["elements"])
    points = vertices(path)
    if frame == 0:
        height = max(p[2] for p in points) - min(p[2] for p in points)
    deepest = max(deepest, -min(p[2] for p in points))
    if before is not None and frame > frames - REST_FRAMES and len(before) == len(points):
        step = max(math.dist(a, b) for a, b in zip(before, points))
        fastest = max(fastest, step * qvhost.frame_rate() / height)
    before = points
print("deepest point %.3f under the ground (%.2f %% of the wall's height); over the last %d frames the fastest vertex"
      " moved %.4f wall heights per second" % (deepest, 100.0 * deepest / height, REST_FRAMES, fastest))
if deepest > 0.01 * height:
    fail("a piece sank into the ground")
if fastest >= 0.01:
    fail("the pieces did not come to rest")

qvhost.edit(None)
scene = os.path.join(out_dir, "wall_sim.qvs")
qvhost.save_scene(scene)
print("scene saved ->", scene)

qvhost.reset_scene()
qvhost.load_scene(scene)
wall = qvhost.find_node(wall.name)
different = []
for frame in range(frames + 1):
    first = os.path.join(out_dir, "wall_frame_%03d.obj" % frame)
    again = os.path.join(out_dir, "wall_loaded_frame_%03d.obj" % frame)
    qvhost.export_obj(again, wall, time=frame, elements_as_groups=True)
    with open(first, "rb") as a, open(again, "rb") as b:
        if a.read() != b.read():
            different.append(frame)
if different:
    fail("the loaded scene plays other frames: %r" % different)
print("scene loaded <-", scene, "and", frames + 1, "frames written again, identical")
