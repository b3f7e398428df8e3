# Traces a logo the way an artist would: drags a trace object out in the top
# view, gives it the logo as its bitmap, fractures the dark interior into
# fragments, extends the frame on all four sides and shells both regions.
# Writes the mesh as one OBJ with a group per element, makes a spline shape
# from the interior's borders with Create Shape, and prints the element,
# face and spline counts. Checks the result: the front faces cover the image
# at its width and length, the band the margin around it, and every one of
# the nine material ids appears; a result that fails is kept as
# OUT.failed-check.obj and the script exits 1.
#
#   qvhost samples/trace_demo.py [IN.png] [OUT_DIR]
import os
import shutil
import sys

import obj_pieces
import qvhost

source = sys.argv[1] if len(sys.argv) > 1 else "samples/trace_logo.png"
out = sys.argv[2] if len(sys.argv) > 2 else "out/trace"
os.makedirs(out, exist_ok=True)
target = os.path.join(out, "trace_logo.obj")

# Dragged from corner to corner: 96 x 64 units, centred at (48, 32).
width, length, margin = 96.0, 64.0, 4.0
node = qvhost.create_with_mouse("QV_Trace", [(0, 0), (int(width), int(length))])
trace = node.object
trace["bitmap"] = source
trace["fractureInterior"] = True
trace["fractureCount"] = 40
trace["extend"] = True
for side in ("extendTop", "extendRight", "extendBottom", "extendLeft"):
    trace[side] = margin
trace["shellExterior"] = True
trace["shellInterior"] = True
trace["shellExteriorAmount"] = 3.0  # the lock gives the interior the same
trace["shellInteriorVar"] = 1.0
counts = node.evaluate()
if counts["errors"]:
    sys.exit("trace_demo: the build failed: %s" % "; ".join(counts["errors"]))
qvhost.export_obj(target, node, elements_as_groups=True)

qvhost.edit(trace)
qvhost.press("Interior", 1141)  # Create Shape
qvhost.edit(None)
shape = qvhost.selection()[0]
splines = qvhost.splines(shape.object)
print("traced %s: %d elements, %d faces; shape %s of %d splines, %d knots" %
      (source, counts["elements"], counts["faces"], shape.name, len(splines), sum(len(s["knots"]) for s in splines)))


def front_area(faces, mats):
    total = 0.0
    for mat, a, b, c in faces:
        if mat in mats:
            total += 0.5 * ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]))
    return total


# Each triangle of the result with its material id and corner positions.
faces = [(int(m), *(p.points[i] for i in f)) for p in obj_pieces.read(target) for m, f in zip(p.materials, p.faces)]
image = front_area(faces, {0, 3})
band = front_area(faces, {6})
used = sorted({f[0] + 1 for f in faces})
full = (width + 2 * margin) * (length + 2 * margin)
checks = [
    ("front", image, width * length),
    ("band", band, full - width * length),
]
ok = True
report = []
for what, got, want in checks:
    good = abs(got - want) <= 1e-4 * want
    ok = ok and good
    report.append("%s %.3f of %.3f%s" % (what, got, want, "" if good else " MISMATCH"))
good = used == list(range(1, 10))
ok = ok and good
report.append("material ids %s%s" % (" ".join(str(m) for m in used), "" if good else " MISMATCH"))
print("check: %s (%s)" % ("; ".join(report), "ok" if ok else "MISMATCH"))
if not ok:
    kept = os.path.splitext(target)[0] + ".failed-check.obj"
    shutil.move(target, kept)
    sys.exit("trace_demo: the check failed; the result is kept as %s" % kept)
