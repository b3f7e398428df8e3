# One box dropped onto the ground, demolition into fragments switched on in
# the Demolition rollout and a low solidity typed into the Properties
# rollout: after the impact its output is several pieces whose volumes add
# up to the box's; Fit and Reset Animation then act on what was recorded.
#   qvhost rigid_demolish.py OUT_DIR
import os
import sys

import qvhost


def check(what, ok):
    if not ok:
        sys.exit("rigid_demolish: " + what)


def write_box(path, lo, hi):
    """A closed box of twelve triangles, outward facing."""
    corners = [(x, y, z) for z in (lo[2], hi[2]) for y in (lo[1], hi[1]) for x in (lo[0], hi[0])]
    quads = [(1, 3, 4, 2), (5, 6, 8, 7), (1, 2, 6, 5), (3, 7, 8, 4), (1, 5, 7, 3), (2, 4, 8, 6)]
    with open(path, "w") as f:
        for c in corners:
            f.write("v %g %g %g\n" % c)
        for a, b, c, d in quads:
            f.write("f %d %d %d\nf %d %d %d\n" % (a, b, c, a, c, d))


def element_volumes(path):
    """The enclosed volume of each group of an OBJ file."""
    verts, volumes, group = [], {}, None
    with open(path) as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            if parts[0] == "v":
                verts.append(tuple(float(v) for v in parts[1:4]))
            elif parts[0] == "g":
                group = " ".join(parts[1:])
                volumes.setdefault(group, 0.0)
            elif parts[0] == "f":
                a, b, c = (verts[int(p.split("/")[0]) - 1] for p in parts[1:4])
                volumes[group] = volumes.get(group, 0.0) + (
                    a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0])
                    + a[2] * (b[0] * c[1] - b[1] * c[0])) / 6.0
    return volumes


out = sys.argv[1]
box_path = os.path.join(out, "drop_box.obj")
write_box(box_path, (0.0, 0.0, 3.0), (2.0, 2.0, 5.0))
box = qvhost.import_obj(box_path)[0]
rigid = qvhost.create("Quarvex_Rigid_Mod")
box.add_modifier(rigid)
check("one piece before the run", box.evaluate(0)["elements"] == 1)

DEMOLISH_TO_FRAGMENTS, SOLIDITY = 70, 23
qvhost.edit(rigid)
qvhost.press("Demolition", 2136)           # Primary: To Fragments
qvhost.type_text("Properties", 1009, 0.5)  # Solidity
qvhost.edit(None)
check("To Fragments is on", rigid.get(DEMOLISH_TO_FRAGMENTS) is True)
check("Solidity %r" % rigid.get(SOLIDITY), rigid.get(SOLIDITY) == 0.5)

world = qvhost.create("QV_Bullet_World")
qvhost.create_node(world)
world["NodesList"] = [box]
world["EndFrame"] = 60
qvhost.edit(world)
qvhost.press("World", 1005)  # Range
for tick in range(1000):
    if not world["Simule Range"]:
        break
    qvhost.pump(1)
check("the run stopped", not world["Simule Range"])
qvhost.edit(None)



def solid_pieces(frame):
    """The volumes of the output's elements at frame that hold any: the
    pieces of bodies not yet made or already replaced are collapsed."""
    path = os.path.join(out, "drop_box_%d.obj" % frame)
    qvhost.export_obj(path, [box], time=frame, elements_as_groups=True)
    return [v for v in element_volumes(path).values() if abs(v) > 1e-6]


check("the whole box before the impact: %r" % solid_pieces(0), len(solid_pieces(0)) == 1)
impact = next((frame for frame in range(1, 61) if len(solid_pieces(frame)) > 1), None)
check("the box never broke", impact is not None)
for frame in (impact, min(impact + 10, 60)):
    volumes = solid_pieces(frame)
    check("frame %d: %d pieces of volume %g against 8" % (frame, len(volumes), sum(volumes)),
          len(volumes) > 2 and abs(sum(volumes) - 8.0) < 0.08)
print("the box broke at frame %d into %d pieces, volume %.4f" % (impact, len(volumes), sum(volumes)))

# The Animation rollout: Fit takes the recorded frames, Reset Animation drops
# them and the box shows whole again.
qvhost.edit(rigid)
qvhost.press("Animation", 2113)  # Fit
check("Fit gave the end %r" % rigid["Explode End"], rigid["Explode End"] == 60)
qvhost.press("Animation", 1004)  # Reset Animation
after_reset = solid_pieces(30)
check("after Reset Animation: %r" % after_reset, len(after_reset) == 1 and abs(after_reset[0] - 8.0) < 1e-4)
qvhost.press("Animation", 2113)
check("Fit with nothing recorded gave %r" % rigid["Explode End"], rigid["Explode End"] == 1)
qvhost.edit(None)
print("fit and reset")
