# The world object's rollouts driven from a script: switches, node lists,
# pick modes and the select-by-name dialog, each read back from its control.
#   qvhost world_panel.py OUT_DIR
import os
import sys

import qvhost

NODES, WORLD = "Simulation Objects", "World"


def check(what, ok):
    if not ok:
        sys.exit("world_panel: " + what)


# A 20-unit box standing on the ground.
os.makedirs(sys.argv[1], exist_ok=True)
box_obj = os.path.join(sys.argv[1], "box.obj")
with open(box_obj, "w") as f:
    for x in (-10, 10):
        for y in (-10, 10):
            for z in (0, 20):
                f.write("v %d %d %d\n" % (x, y, z))
    for a, b, c, d in ((1, 3, 4, 2), (5, 6, 8, 7), (1, 2, 6, 5), (3, 7, 8, 4), (1, 5, 7, 3), (2, 4, 8, 6)):
        f.write("f %d %d %d %d\n" % (a, b, c, d))
boxes = [qvhost.import_obj(box_obj)[0] for _ in range(3)]
for i, box in enumerate(boxes):
    box.name = "box%d" % i
    box.transform = qvhost.Matrix3(row3=(60 * i - 60, 100, 0))
world_node = qvhost.create_with_mouse("QV_Bullet", [(320, 240), (330, 240)])
world = world_node.object
qvhost.edit(world)

ground = qvhost.control(WORLD, 1057)
check("Ground starts on: %r" % ground, ground["checked"] and ground["image"] == 1)
qvhost.check(WORLD, 1057, False)
check("Ground off", not world["Infinit Plane"] and qvhost.control(WORLD, 1057)["image"] == 0)
qvhost.check(WORLD, 1057, False)  # already off: no click
check("Ground stays off", not world["Infinit Plane"])

# A cancelled dialog adds nothing; a confirmed one adds in the answer's order.
qvhost.answer_select_by_name(boxes, ok=False)
qvhost.press(NODES, 2029)
check("cancel added %r" % world["NodesList"], world["NodesList"] == [])
qvhost.answer_select_by_name(boxes)
qvhost.press(NODES, 2029)
print("listed", qvhost.control(NODES, 2033)["rows"])

qvhost.select_rows(NODES, 2033, [0, 2])
print("selected", qvhost.control(NODES, 2033)["selected"])
qvhost.press(NODES, 2030)  # Remove
print("after remove", qvhost.control(NODES, 2033)["rows"])
qvhost.double_click_row(NODES, 2033, 0)
print("double-click selects", [n.name for n in qvhost.selection()])

# Pick mode: a click on a box lists it, a right click ends the mode.
qvhost.press(NODES, 2028)
check("pick mode on", qvhost.picking() and qvhost.control(NODES, 2028)["checked"])
print("picked", qvhost.pick(boxes[2]), qvhost.control(NODES, 2033)["rows"])
qvhost.right_click()
check("pick mode off", not qvhost.picking() and not qvhost.control(NODES, 2028)["checked"])

# A command that is no click releases the other buttons and starts nothing.
qvhost.check(WORLD, 1005, True)
running = world["Simule Range"]
qvhost.command(WORLD, 1026, 1)
print("range", running, "->", world["Simule Range"], "loop", world["Simule Loop"])
qvhost.edit(None)
