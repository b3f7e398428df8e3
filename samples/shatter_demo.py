# Fractures a mesh with the Shatter modifier, the way an artist would:
# import it, add the modifier, let the first pass fit the lattice to the
# object, then switch fragmenting on with a Voronoi point cloud of COUNT
# points and write the fragments as one OBJ with a group per fragment.
# Then it opens the modifier in the command panel, explodes the fragments
# into one object each (glue off) and saves the scene next to the OBJ
# (OUT with the extension .qvscene). Before that it checks the fragments as
# written: every one closed, their volumes adding up to the input's within
# 1e-4 relative; a result that fails is kept as OUT.failed-check.obj, never
# under OUT's name, and the script exits 1.
#
#   qvhost samples/shatter_demo.py [IN.obj] [OUT.obj] [COUNT]
#
# A pass that fails leaves the mesh as it was and says why on the prompt
# line; the script then stops with that message, writes nothing and exits 1.
import os
import sys
import tempfile

import obj_pieces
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
# The input as the host holds it, for the volume the fragments must add up to.
with tempfile.TemporaryDirectory() as scratch:
    qvhost.export_obj(os.path.join(scratch, "input.obj"), node)
    input_volume = sum(p.volume() for p in obj_pieces.read(os.path.join(scratch, "input.obj")))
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

fragments = obj_pieces.read(target)
open_ones = sum(not p.closed() for p in fragments)
volume = sum(p.volume() for p in fragments)
difference = abs(volume - input_volume) / max(abs(input_volume), 1e-30)
print("closed: %d of %d fragments (%s)" % (len(fragments) - open_ones, len(fragments),
                                           "ok" if open_ones == 0 else "OPEN"))
print("volume: fragments %.6f, input %.6f, relative difference %.2e (%s)"
      % (volume, input_volume, difference, "ok" if difference <= 1e-4 else "MISMATCH"))
if open_ones or difference > 1e-4:
    kept = os.path.splitext(target)[0] + ".failed-check.obj"
    os.replace(target, kept)
    sys.exit("shatter_demo: the fragments fail the check; kept as " + kept)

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
