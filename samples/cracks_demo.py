# Cracks a shattered wall, the way an artist would: import it, break it on
# the Shatter modifier's tetrahedral lattice without noise (the new inner
# faces arrive selected, one triangle per shared side), then add the Cracks
# modifier with its weld on and a radius of R about its centre, which sits
# at the wall's base (the origin of the wall's object space). Pieces outside
# the radius lose the faces they share and weld together; those inside stay
# apart as the cracks. Writes the result as one OBJ with a group per element
# and prints the element counts. Checks the result: fewer elements than
# pieces, every element closed, their volumes adding up to the input's within
# 1e-4 relative; a result that fails is kept as OUT.failed-check.obj and the
# script exits 1. An element is closed when its edges pair up by vertex: a
# crack kept between two pieces that the weld joined elsewhere leaves them
# touching there, each side with its own vertices (where the crack reaches
# the surface along an edge, both sides' faces meet on that edge).
#
#   qvhost samples/cracks_demo.py [IN.obj] [OUT.obj] [R]
import os
import sys
import tempfile

import obj_pieces
import qvhost


def evaluate(node, what):
    result = node.evaluate()
    if result["errors"]:
        sys.exit("cracks_demo: %s failed: %s" % (what, "; ".join(result["errors"])))
    return result


source = sys.argv[1] if len(sys.argv) > 1 else "samples/wall.obj"
target = sys.argv[2] if len(sys.argv) > 2 else "out/cracks/wall_cracks.obj"
try:
    radius = float(sys.argv[3]) if len(sys.argv) > 3 else 40.0
except ValueError:
    sys.exit("cracks_demo: R must be a number, not %r" % sys.argv[3])
os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)

node = qvhost.import_obj(source)[0]
with tempfile.TemporaryDirectory() as scratch:
    qvhost.export_obj(os.path.join(scratch, "input.obj"), node)
    input_volume = sum(p.volume() for p in obj_pieces.read(os.path.join(scratch, "input.obj")))

shatter = qvhost.create("QuarvexShatter")
node.add_modifier(shatter)
evaluate(node, "the first pass")
shatter["fragment_type"] = 0      # tetrahedral lattice
shatter["noise_scale"] = 0
shatter["fragment_go"] = True
pieces = evaluate(node, "fragmenting")["elements"]
print("shattered", node.name, "into", pieces, "pieces")

cracks = qvhost.create("qvCracksMod")
node.add_modifier(cracks)
cracks["weld"] = True
cracks["radius"] = radius
result = evaluate(node, "the crack pass")
qvhost.export_obj(target, node, elements_as_groups=True)
print("cracked with radius %g: %d elements of %d pieces -> %s" % (radius, result["elements"], pieces, target))

elements = obj_pieces.read(target)
open_ones = sum(not p.closed_by_vertices() for p in elements)
volume = sum(p.volume() for p in elements)
difference = abs(volume - input_volume) / max(abs(input_volume), 1e-30)
print("closed: %d of %d elements (%s)" % (len(elements) - open_ones, len(elements), "ok" if open_ones == 0 else "OPEN"))
print("volume: elements %.6f, input %.6f, relative difference %.2e (%s)"
      % (volume, input_volume, difference, "ok" if difference <= 1e-4 else "MISMATCH"))
fewer = len(elements) < pieces
print("fewer elements than pieces: %s" % ("ok" if fewer else "NO"))
if difference > 1e-4 or not fewer or open_ones:
    kept = os.path.splitext(target)[0] + ".failed-check.obj"
    os.replace(target, kept)
    sys.exit("cracks_demo: the result fails the check; kept as " + kept)
