# Fractures a mesh with the Shatter modifier, the way an artist would:
# import it, add the modifier, let the first pass fit the lattice to the
# object, then switch fragmenting on with a Voronoi point cloud of COUNT
# points and write the fragments as one OBJ with a group per fragment.
# Then it opens the modifier in the command panel, explodes the fragments
# into one object each (glue off) and saves the scene next to the OBJ
# (OUT with the extension .qvscene).
#
#   qvhost samples/shatter_demo.py [IN.obj] [OUT.obj] [COUNT]
#
# A pass that fails leaves the mesh as it was and says why on the prompt
# line; the script then stops with that message, writes nothing and exits 1.
import os
import sys

import qvhost


def evaluate(node, what):
    result = node.evaluate()
    if result["errors"]:
        sys.exit("shatter_demo: %s failed: %s" % (what, "; ".join(result["errors"])))
    return result


source = sys.argv[1] if len(sys.argv) > 1 else "samples/torus.obj"
target = sys.argv[2] if len(sys.argv) > 2 else "out/torus_shatter.obj"
try:
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 30
except ValueError:
    sys.exit("shatter_demo: COUNT must be a whole number, not %r" % sys.argv[3])

node = qvhost.import_obj(source)[0]
shatter = qvhost.create("QuarvexShatter")
node.add_modifier(shatter)
first = evaluate(node, "the first pass")
print("imported", node.name, "with", first["faces"], "faces;", "lattice", shatter["num_cubes_x"],
      shatter["num_cubes_y"], shatter["num_cubes_z"])

shatter["fragment_type"] = 1      # Voronoi point cloud
shatter["voronoi_type"] = 0       # random points
shatter["voronoi_irr_num"] = count
shatter["fragment_go"] = True
result = evaluate(node, "fragmenting")
qvhost.export_obj(target, node, elements_as_groups=True)
print("fragments", result["elements"], "of", count, "points ->", target)

# Explode to objects acts on the objects of the modifier open in the panel,
# when pressed as an undoable step.
qvhost.edit(shatter)
shatter["explode_glue"] = False
before = len(qvhost.nodes())
with qvhost.hold("Explode"):
    shatter["explode_go"] = True
qvhost.edit(None)
pieces = len(qvhost.nodes()) - before
print(qvhost.prompt())
scene = os.path.splitext(target)[0] + ".qvscene"
qvhost.save_scene(scene)
print("exploded into", pieces, "objects; scene saved ->", scene)
