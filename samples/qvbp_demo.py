# Drops ten boxes onto a ground slab through the qvbp interface, the way a
# script in the host drives it: the ground becomes a static box body, each
# box a dynamic convex hull; every frame is simulated in two passes, an OBJ
# of the scene is written every 10 frames and the contacts are printed. At
# the end it checks that every box rests on the ground (its lowest point
# within 1 % of its size of the ground's top) and that removeall leaves no
# contact behind.
#
#   qvhost samples/qvbp_demo.py [IN.obj] [OUT_DIR] [FRAMES]
#
# Defaults: samples/qvbp_boxes.obj (a group "ground" and the boxes), out/qvbp/,
# 100 frames.
import os
import sys

import qvhost
from obj_pieces import read

PASSES = 2


def fail(why):
    sys.exit("qvbp_demo: " + why)


args = sys.argv[1:] + [None] * 3
source = args[0] or "samples/qvbp_boxes.obj"
out_dir = args[1] or os.path.join("out", "qvbp")
try:
    frames = int(args[2]) if args[2] is not None else 100
except ValueError:
    fail("FRAMES must be a whole number, not %r" % args[2])
if frames < 1:
    fail("FRAMES must be at least 1")
os.makedirs(out_dir, exist_ok=True)

nodes = qvhost.import_obj(source)
grounds = [n for n in nodes if n.name == "ground"]
if len(grounds) != 1:
    fail("%s has no group named ground" % source)
ground = grounds[0]
boxes = [n for n in nodes if n != ground]
if not boxes:
    fail("%s has nothing to drop on the ground" % source)

qvbp.addrigidbody(ground, "static", "box")
for box in boxes:
    qvbp.addrigidbody(box, "dynamic", "convex")
print("bodies: %s static box, %d dynamic hulls, %.3f litres in all" %
      (ground.name, len(boxes), sum(qvbp.getvolume(b) for b in boxes)))

written = []
for frame in range(1, frames + 1):
    qvhost.set_time(frame)
    for p in range(PASSES):
        qvbp.simulate(1.0 / (30 * PASSES), p, PASSES)
    if frame % 10 == 0 or frame == frames:
        path = os.path.join(out_dir, "boxes_frame_%03d.obj" % frame)
        qvhost.export_obj(path, nodes, time=frame)
        written.append(path)
        contacts = qvbp.getcontactscount()
        force = sum(qvbp.getcontactforce(i) for i in range(contacts))
        print("frame %3d: %d contacts, impulse %.1f" % (frame, contacts, force))
print("simulated %d frames of %d passes, wrote %d OBJ files" % (frames, PASSES, len(written)))

# The last file: the ground first, then the boxes in import order.
pieces = read(written[-1])
if len(pieces) != len(nodes):
    fail("%s holds %d groups, not %d" % (written[-1], len(pieces), len(nodes)))
top = max(p[2] for p in (pieces[0].points[i] for i in pieces[0].corners()))
resting, worst = 0, 0.0
start = read(source)
for box_piece, first in zip(pieces[1:], start[1:]):
    corners = [first.points[i] for i in first.corners()]
    size = max(max(c[a] for c in corners) - min(c[a] for c in corners) for a in range(3))
    lowest = min(box_piece.points[i][2] for i in box_piece.corners())
    worst = max(worst, abs(lowest - top) / size)
    if abs(lowest - top) <= 0.01 * size:
        resting += 1
print("on the ground: %d of %d boxes, ground top %.3f, worst gap %.2f %% of a box's size" %
      (resting, len(boxes), top, 100 * worst))
contacts = qvbp.getcontactscount()
qvbp.removeall()
print("contacts %d before removeall, %d after" % (contacts, qvbp.getcontactscount()))
if resting != len(boxes):
    fail("%d boxes are not resting on the ground" % (len(boxes) - resting))
if contacts <= 0 or qvbp.getcontactscount() != 0:
    fail("the contacts are not right")
