# Objects and modifiers by class name, parameters by name, mixin interfaces,
# evaluation, undo and redo, time and the message loop.
import sys
import qvhost
from qvhost import Point3

def attempt(what, call):
    try:
        print(what, "->", repr(call()))
    except Exception as e:
        print(what, "->", type(e).__name__ + ":", e)

cube, tetra = qvhost.import_obj(sys.argv[1])
tetra.parent = cube
print("linked", tetra.parent, cube.children, qvhost.find_node("TETRA"))
tetra.parent = None
print("unlinked", tetra.parent, cube.children)
attempt("node as value", lambda: QVHostTest.describe(cube))
attempt("controller as value", lambda: QVHostTest.describe(cube.controller)[:2])
attempt("bits as value", lambda: QVHostTest.describe({2, 3, 5}))
attempt("object as value", lambda: QVHostTest.describe(cube.object))
lift = qvhost.create("QVHOSTLIFT")
print("created", lift, lift.params(), lift.interfaces)
attempt("unknown class", lambda: qvhost.create("NoSuchThing"))
tetra.add_modifier(lift)
print("stack", tetra.modifiers, tetra.object)
lift["Lift Amount"] = 2.5
lift.set("lift_amount", 2.0, time=0)
lift["offset"] = 1.0          # the first "offset" (a float) wins
print("params", lift["offset"], lift["Lift Amount"], lift.get("weights"))
lift["weights"] = [1, 2.5, 4]
print("table", lift["weights"])
attempt("unknown param", lambda: lift["nope"])
attempt("table needs a list", lambda: lift.set("weights", 3))
print("total", lift.IQVHostLift.totalLift())
attempt("mixin wrong type", lambda: lift.IQVHostLift.scaleOffset("x"))
attempt("mixin error", lambda: lift.IQVHostLift.scaleOffset(-1))
attempt("no such mixin", lambda: lift.INoSuch)
print("counts", sorted(tetra.evaluate().items()))
qvhost.edit(lift)
print("edited", qvhost.prompt() == "", lift.class_name)
qvhost.edit(None)
qvhost.select([cube, tetra])
print("selection", qvhost.selection())
qvhost.select(None)
print("cleared", qvhost.selection())
with qvhost.hold("Scale offset"):
    lift.IQVHostLift.scaleOffset(factor=4)
print("scaled", lift["offset"])
print("undo", qvhost.undo(), lift["offset"])
print("redo", qvhost.redo(), lift["offset"])
try:
    with qvhost.hold("Cancelled"):
        lift["offset"] = 9.0
        raise KeyError("stop")
except KeyError:
    pass
print("cancelled", lift["offset"])
qvhost.set_animation_range(5, 50)
qvhost.set_time(12)
print("time", qvhost.time(), qvhost.animation_range(), qvhost.ticks_per_frame())
print("pump", qvhost.pump(10))
qvhost.export_obj(sys.argv[2], tetra, time=12)
tetra.delete()
attempt("deleted node", lambda: tetra.name)
attempt("deleted node evaluate", lambda: tetra.evaluate())
attempt("deleted node as argument", lambda: QVHostTest.countNodes([tetra]))
print("modifier lives on", lift["offset"])
