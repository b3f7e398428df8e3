# Blows up a wall with a bomb, driven the way a user drives the command
# panel: the wall, broken with the Shatter modifier, stands on the ground of
# a world object; a bomb is dragged into the viewport beside it (the drag
# sets its range) and added to the world's Supporting Objects with Add..;
# Range runs the simulation. It writes one OBJ per frame (a group per piece)
# and the simulated scene, then checks what a user would look for: nothing
# moves before the blast, the pieces near the bomb move first, and every
# piece is still there, whole, in every frame.
#
#   qvhost samples/rigid_bomb_demo.py [IN.obj] [OUT_DIR] [COUNT] [FRAMES]
#
# Defaults: samples/wall.obj, out/bomb, 30 pieces, 30 frames; the bomb goes
# off at frame 5.
import math
import os
import sys

import obj_pieces
import qvhost

NODES, FORCES = "Simulation Objects", "Supporting Objects"
NODES_ADD, NODES_LIST = 2029, 2033
FORCES_ADD, FORCES_LIST = 1033, 1037
RANGE_BUTTON, END_SPINNER = 1005, 2025
BLAST_FRAME = 5
# Scene units a piece's centre travels to count as moved: more than the
# nudge a blast at one end of the wall gives the far end through the stack.
MOVED = 2.0


def fail(why):
    sys.exit("rigid_bomb_demo: " + why)


def whole(arg, name, default, least):
    try:
        value = int(arg) if arg is not None else default
    except ValueError:
        fail("%s must be a whole number, not %r" % (name, arg))
    if value < least:
        fail("%s must be at least %d" % (name, least))
    return value


args = sys.argv[1:] + [None] * 4
source = args[0] or "samples/wall.obj"
out_dir = args[1] or os.path.join("out", "bomb")
count = whole(args[2], "COUNT", 30, 2)
frames = whole(args[3], "FRAMES", 30, BLAST_FRAME + 5)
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

# The world at the scene's origin, its ground under the wall.
world_node = qvhost.create_with_mouse("QV_Bullet", [(320, 240), (380, 240), (440, 240)])
world = world_node.object

# The bomb: pressed 30 units in front of the wall's left half, dragged 60
# units along it, so its range (the drag plus 20) reaches the middle.
bomb_node = qvhost.create_with_mouse("QV_Bmb", [(260, 270), (290, 270), (320, 270)])
bomb = bomb_node.object
bomb["frame"] = BLAST_FRAME
at = bomb_node.transform.translation
print("bomb", bomb_node.name, "at (%g, %g, %g), range %g, blast at frame %d"
      % (at.x, at.y, at.z, bomb["range"], bomb["frame"]))

qvhost.edit(world)
qvhost.answer_select_by_name([wall])
qvhost.press(NODES, NODES_ADD)
qvhost.answer_select_by_name([bomb_node])
qvhost.press(FORCES, FORCES_ADD)
listed = (qvhost.control(NODES, NODES_LIST)["rows"], qvhost.control(FORCES, FORCES_LIST)["rows"])
print("listed: simulated %s, supporting %s" % listed)
if listed != ([wall.name], [bomb_node.name]):
    fail("the wall and the bomb are not listed once each: %r" % (listed,))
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
qvhost.edit(None)

track = []
for frame in range(frames + 1):
    path = os.path.join(out_dir, "wall_bomb_%03d.obj" % frame)
    qvhost.export_obj(path, wall, time=frame, elements_as_groups=True)
    track.append([(p.centre(), p.volume()) for p in obj_pieces.read(path)])
scene = os.path.join(out_dir, "wall_bomb.qvs")
qvhost.save_scene(scene)
print("simulated %d frames -> %s .. %s, scene %s" % (frames, os.path.join(out_dir, "wall_bomb_000.obj"),
                                                    os.path.basename(path), scene))

# Nothing is lost: every piece in every frame, finite, of its first volume.
start = track[0]
for frame, now in enumerate(track):
    if len(now) != len(start):
        fail("frame %d holds %d pieces, frame 0 %d" % (frame, len(now), len(start)))
    for piece, ((centre, volume), (_, first)) in enumerate(zip(now, start)):
        if not all(math.isfinite(c) for c in centre) or abs(volume - first) > 1e-3 * abs(first):
            fail("piece %d at frame %d is at %r with volume %g, was %g" % (piece, frame, centre, volume, first))
print("kept: %d of %d pieces in all %d frames, each of its first volume" % (len(start), broken["elements"],
                                                                         frames + 1))
if len(start) != broken["elements"]:
    fail("the frames hold %d pieces, the wall was broken into %d" % (len(start), broken["elements"]))


def moved(piece, frame):
    return math.dist(track[frame][piece][0], start[piece][0]) > MOVED


# The first frame each piece has moved in, or None.
first_move = [next((f for f in range(frames + 1) if moved(p, f)), None) for p in range(len(start))]
early = [p for p, f in enumerate(first_move) if f is not None and f <= BLAST_FRAME]
if early:
    fail("pieces %r moved before the blast" % early)
near = [math.dist(c, (at.x, at.y, at.z)) for c, _ in start]
order = sorted(range(len(start)), key=lambda p: near[p])
half = len(order) // 2


def mean_start(pieces):
    return sum(frames + 1 if first_move[p] is None else first_move[p] for p in pieces) / len(pieces)


nearer, farther = mean_start(order[:half]), mean_start(order[half:])
if all(f is None for f in first_move):
    fail("the bomb moved no piece")
first = min(f for f in first_move if f is not None)
leading = [p for p in order if first_move[p] == first]
rest = [p for p in order if first_move[p] != first]
print("moved: %d of %d pieces; the first %d at frame %d, %.0f units from the bomb on average, the others %.0f"
      % (sum(f is not None for f in first_move), len(start), len(leading), first,
         sum(near[p] for p in leading) / len(leading), sum(near[p] for p in rest) / max(1, len(rest))))
if rest and not sum(near[p] for p in leading) / len(leading) < sum(near[p] for p in rest) / len(rest):
    fail("the first pieces to move are not the ones near the bomb")
if not nearer < farther:
    fail("the pieces near the bomb did not move first: the nearer half from frame %.1f on average,"
         " the farther half from %.1f" % (nearer, farther))
