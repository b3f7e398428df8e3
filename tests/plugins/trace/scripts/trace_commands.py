# The trace object's rollout commands as a user runs them on an image with a
# black 2 x 2 square in the middle: the width button, Show Current with and
# without Shift, Create Shape straight and (with Shift) curved, one undo,
# Reload / Update, and the shape through a scene file.
import os
import sys
import qvhost

data, out = sys.argv[1], sys.argv[2]
node = qvhost.create_with_mouse("QV_Trace", [(0, 0), (-20, 10)])
trace = node.object
trace["bitmap"] = data + "/square_4x4.ppm"
trace["relax"] = False
trace["optimizeInterior"] = False
trace["optimizeExterior"] = False
trace["length"] = 4.0
node.evaluate()
qvhost.edit(trace)

qvhost.press("Parameters", 1105)
print("width", trace["width"])
qvhost.undo()
print("undone", trace["width"])
trace["width"] = 4.0

qvhost.press("Bitmap / TextureMap", 1043)
qvhost.set_key("shift", True)
qvhost.press("Bitmap / TextureMap", 1043)
qvhost.set_key("shift", False)
print("windows", qvhost.image_windows())
shell = [r for r in qvhost.requests() if r["kind"] == "shell"]
print("shell", [(r["caption"], r["text"], r["extra"].endswith('square_4x4.ppm"'), r["type"]) for r in shell])


def describe(shape_node):
    for s in qvhost.splines(shape_node.object):
        knots = s["knots"]
        print(" spline", s["closed"], len(knots), sorted({(k["type"], k["line"]) for k in knots}),
              sorted((round(k["point"][0], 3), round(k["point"][1], 3)) for k in knots))


qvhost.press("Interior", 1141)
straight = qvhost.selection()[0]
print("straight", straight.object.class_name, len(qvhost.nodes()))
describe(straight)
qvhost.set_key("shift", True)
qvhost.press("Interior", 1141)
qvhost.set_key("shift", False)
curved = qvhost.selection()[0]
describe(curved)
knot = qvhost.splines(curved.object)[0]["knots"][0]
print("handle", [round(o - p, 4) for o, p in zip(knot["out"], knot["point"])])
print("undo", qvhost.undo(), len(qvhost.nodes()))

trace["autoUpdate"] = False
trace["removeInterior"] = True
print("stale", node.evaluate()["faces"])
qvhost.press("Advanced Parameters", 1027)
print("reloaded", node.evaluate()["faces"])
qvhost.edit(None)

scene = os.path.join(out, "trace_commands.qvs")
qvhost.save_scene(scene)
qvhost.reset_scene()
qvhost.load_scene(scene)
print("loaded", sorted(n.object.class_name for n in qvhost.nodes()))
