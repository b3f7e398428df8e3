# Import an OBJ, edit a node, save the scene, load it back and export the
# same mesh: the export before saving and after loading must agree.
import sys, os
import qvhost
from qvhost import Matrix3

data, out = sys.argv[1], sys.argv[2]
nodes = qvhost.import_obj(data)
print("imported", [n.name for n in nodes])
cube = qvhost.find_node("cube")
print("cube", sorted(cube.evaluate().items()))
cube.name = "Part Grün"
cube.transform = Matrix3((1, 0, 0), (0, 1, 0), (0, 0, 1), (10, 0, 0))
lift = qvhost.create("QVHostLift")
qvhost.find_node("tetra").add_modifier(lift)
lift["offset"] = 2.0
qvhost.export_obj(os.path.join(out, "before.obj"), nodes, elements_as_groups=True)
qvhost.save_scene(os.path.join(out, "scene.qvs"))
qvhost.reset_scene()
print("after reset", qvhost.nodes())
qvhost.load_scene(os.path.join(out, "scene.qvs"))
loaded = qvhost.nodes()
print("loaded", [n.name for n in loaded])
part = qvhost.find_node("Part Grün")
print("moved", part.transform.translation)
tetra = qvhost.find_node("tetra")
print("tetra", sorted(tetra.evaluate(time=5).items()), tetra.modifiers, tetra.modifiers[0]["offset"])
print("mixin after load", tetra.modifiers[0].IQVHostLift.totalLift())
with open(os.path.join(out, "broken.qvs"), "wb") as f:
    f.write(b"not a scene")
try:
    qvhost.load_scene(os.path.join(out, "broken.qvs"))
except qvhost.ScriptRuntimeError as e:
    print("bad file ->", str(e).split(":")[0] + ":" + str(e).split(":")[1], [n.name for n in qvhost.nodes()])
qvhost.export_obj(os.path.join(out, "after.obj"), loaded, elements_as_groups=True)
qvhost.export_obj(os.path.join(out, "single.obj"), part)
