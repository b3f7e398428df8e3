# Holds a fractured wall together with a connectivity object and breaks it
# with a ball, the way an artist would: fracture the wall with the Shatter
# modifier, make it an Inactive rigid object of a world, create a
# connectivity object that lists it, anchor the bottom of the wall with a box
# in its Unyielding list, press Show Connections, drop a dynamic ball onto the
# wall's top and run the world's Range. Pieces near the impact leave their
# clusters and fall, pieces in the box stay where they were.
#
#   qvhost samples/rigid_connect_demo.py [IN.obj] [OUT_DIR] [COUNT] [FRAMES]
#
# Defaults: samples/wall.obj, out/, 40 pieces, 60 frames. Writes one OBJ per
# frame (OUT_DIR/wall_connect_NNN.obj, a group per piece, the ball last) and
# the simulated scene (OUT_DIR/wall_connect.qvs); exits 1 with a message
# when the run does not behave so.
import os
import sys

import qvhost

HERE = os.path.dirname(os.path.abspath(__file__))
source = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "wall.obj")
out_dir = sys.argv[2] if len(sys.argv) > 2 else "out"
try:
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 40
    frames = int(sys.argv[4]) if len(sys.argv) > 4 else 60
except ValueError:
    sys.exit("rigid_connect_demo: COUNT and FRAMES must be whole numbers")
os.makedirs(out_dir, exist_ok=True)

# Rollout titles and the controls the script presses.
NODES_ADD, RANGE = 2029, 1005
RIGIDS_ADD, UNYIELDING_ADD, SHOW_CONNECTIONS = 4002, 4012, 4023
ACTIVATION_OVERRIDE, BY_VELOCITY = 3077, 3056
VELOCITY = float(os.environ.get("QV_DEMO_VELOCITY", "0.5"))


def fail(message):
    sys.exit("rigid_connect_demo: " + message)


def add_by_name(rollout, button, node):
    """Add.. of a node-list rollout with node chosen in the select-by-name dialog."""
    qvhost.select(node)
    qvhost.answer_select_by_name([node], True)
    qvhost.press(rollout, button)


def links(conn_node, frame):
    """The preview's connections at frame, by colour: red anchored, green held, blue chunks."""
    qvhost.set_time(frame)  # the preview shows the time slider's frame
    counts = {"red": 0, "green": 0, "blue": 0}
    names = {(1.0, 0.0, 0.0): "red", (0.0, 1.0, 0.0): "green", (0.0, 0.0, 1.0): "blue"}
    for p in qvhost.display(conn_node, frame):
        if p["kind"] == "polyline" and p["color"] in names:
            counts[names[p["color"]]] += 1
    return counts


def piece_centres(path):
    """The centre of each group's vertices in an OBJ file written with a group per piece."""
    verts, centres, group, seen = [], {}, None, {}
    with open(path) as f:
        for line in f:
            if line.startswith("v "):
                verts.append(tuple(float(c) for c in line.split()[1:4]))
            elif line.startswith("g "):
                group = line.split()[1]
            elif line.startswith("f ") and group:
                for ref in line.split()[1:]:
                    i = int(ref.split("/")[0]) - 1
                    seen.setdefault(group, set()).add(i)
    for g, ids in seen.items():
        centres[g] = tuple(sum(verts[i][k] for i in ids) / len(ids) for k in range(3))
    return centres


# The wall, fractured into pieces.
wall = qvhost.import_obj(source)[0]
shatter = qvhost.create("QuarvexShatter")
wall.add_modifier(shatter)
wall.evaluate()
shatter["fragment_type"] = 1  # Voronoi point cloud
shatter["voronoi_type"] = 0
shatter["voronoi_irr_num"] = count
shatter["fragment_go"] = True
pieces = wall.evaluate()["elements"]
print("fractured", wall.name, "into", pieces, "pieces")

# A world that simulates the wall (Inactive) and a ball (Dynamic).
world_node = qvhost.create_with_mouse("QV_Bullet_World", [(320, 240), (360, 240)])
world = world_node.object
world["EndFrame"] = frames
qvhost.edit(world)
add_by_name("Simulation Objects", NODES_ADD, wall)
rigid = wall.modifiers[0]
rigid["Rigid Type"] = 3  # Inactive: held until something frees it
ball = qvhost.import_obj(os.path.join(HERE, "ball.obj"))[0]
# High over the wall's end face: it strikes the top corner, whose pieces have
# open sides, and goes over the end with them. Dropped on the middle of the
# top it would only press the freed pieces onto those below and rest there.
ball.transform = qvhost.Matrix3(row3=(100, 8, 200))
add_by_name("Simulation Objects", NODES_ADD, ball)
qvhost.edit(None)
wall.evaluate()  # the Rigid modifiers take their input meshes
ball.evaluate()

# The connectivity object beside the wall, listing it, anchored by a box
# around the wall's bottom.
conn_node = qvhost.create_with_mouse("QV_CONNECTIVITY", [(320, 440), (340, 440)])
conn = conn_node.object
print("connectivity object", conn_node.name, "of Size", round(conn["Size"], 2), "wire", conn_node.wire_color)
base = qvhost.import_obj(os.path.join(HERE, "wall_base.obj"))[0]
qvhost.display(conn_node)  # the viewport shows it: its record takes the node's name
qvhost.edit(conn)
add_by_name("Rigids", RIGIDS_ADD, wall)
add_by_name("Unyielding", UNYIELDING_ADD, base)
# Inactive pieces of the object break free when they are knocked faster than this.
qvhost.press("Activation", ACTIVATION_OVERRIDE)
qvhost.type_text("Activation", BY_VELOCITY, VELOCITY)
qvhost.press("Connectivity", SHOW_CONNECTIONS)
shown = links(conn_node, 0)
print("Show Connections:", shown["red"], "red links at the anchored pieces,", shown["green"], "green elsewhere")
if shown["red"] == 0 or shown["green"] == 0:
    fail("Show Connections should show red links at the base and green ones above it")

# Show Connections rebuilds from the world's own start frame.
world["StartFrame"] = 10
qvhost.press("Connectivity", SHOW_CONNECTIONS)
again = links(conn_node, 10)
print("with start frame 10:", again["red"] + again["green"], "links")
if again["red"] + again["green"] == 0:
    fail("Show Connections rebuilt nothing with start frame 10")
world["StartFrame"] = 0
qvhost.press("Connectivity", SHOW_CONNECTIONS)
qvhost.edit(None)

# Run the world's Range.
qvhost.edit(world)
qvhost.press("World", RANGE)
for _ in range(100 * frames):
    if not world["Simule Range"]:
        break
    qvhost.pump(1)
qvhost.edit(None)
total, remain = conn["Connects Total"], conn["Connects Remain"]
print("Connects Remain", remain, "of Connects Total", total)

paths = []
for frame in range(frames + 1):
    path = os.path.join(out_dir, "wall_connect_%03d.obj" % frame)
    qvhost.export_obj(path, [wall, ball], time=frame, elements_as_groups=True)
    paths.append(path)
first, last = piece_centres(paths[0]), piece_centres(paths[-1])
moved = [g for g in first if g.startswith(wall.name) and
         sum((a - b) ** 2 for a, b in zip(first[g], last[g])) ** 0.5 > 1.0]
anchored = [g for g in first if g.startswith(wall.name) and first[g][2] < 18.0]
anchored_moved = [g for g in anchored if g in moved]
print("pieces that fell:", len(moved), "of", len([g for g in first if g.startswith(wall.name)]),
      "- pieces in the base box that moved:", len(anchored_moved), "of", len(anchored))
print("frames ->", paths[0], "..", paths[-1])

scene = os.path.join(out_dir, "wall_connect.qvs")
qvhost.save_scene(scene)
qvhost.reset_scene()
qvhost.load_scene(scene)
loaded = qvhost.find_node(conn_node.name)
kept = links(loaded, 0)
print("scene saved ->", scene, "; loaded back with", kept["red"] + kept["green"] + kept["blue"], "links at frame 0")

if not remain < total:
    fail("every connection survived the impact")
if not moved:
    fail("no piece left its cluster")
if anchored_moved:
    fail("pieces in the unyielding box moved")
if kept != links(loaded, 0) or kept["red"] + kept["green"] + kept["blue"] == 0:
    fail("the loaded scene lost its snapshots")
