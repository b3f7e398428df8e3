# Glue as a user drives Shatter on a fine sphere: 100 Voronoi cells, seed 7,
# relax 0; clusters by a method or none; the stage's glue, or Explode's when
# the stage's is off. Every piece of the modifier's result and of the
# Explode is closed and the pieces hold the sphere's volume.
#
#   qvhost glue_sphere.py SPHERE.obj SCRATCH_DIR
import os
import sys

sys.path.insert(0, "samples")
import obj_pieces
import qvhost

sphere, scratch = sys.argv[1], sys.argv[2]
volume = sum(p.volume() for p in obj_pieces.read(sphere))
cases = [
    ("radial 4, weld 0.1", "clusters_by_radial_count", 4, 0.1, True),
    ("radial 4, weld 1.0", "clusters_by_radial_count", 4, 1.0, True),
    ("halves 3, weld 0.1", "clusters_by_half_count", 3, 0.1, True),
    ("no clusters, explode glue", None, 0, 0.1, False),
]
failed = 0


def check(label, path):
    pieces = obj_pieces.read(path)
    open_ones = sum(not p.closed() for p in pieces)
    difference = abs(sum(p.volume() for p in pieces) - volume) / volume
    good = open_ones == 0 and difference <= 1e-6
    print("%s: %d pieces, %d open, volume off by %.1e (%s)" % (label, len(pieces), open_ones, difference,
                                                                "ok" if good else "FAULT"))
    return good


for label, method, count, weld, stageGlue in cases:
    qvhost.reset_scene()
    node = qvhost.import_obj(sphere)[0]
    shatter = qvhost.create("QuarvexShatter")
    node.add_modifier(shatter)
    node.evaluate()
    shatter["fragment_type"] = 1
    shatter["voronoi_type"] = 0
    shatter["voronoi_irr_num"] = 100
    shatter["fragment_seed"] = 7
    shatter["mesh_relax"] = 0.0
    shatter["fragment_go"] = True
    if method:
        shatter["clusters_go"] = True
        shatter[method] = count
    shatter["mesh_glue"] = stageGlue
    shatter["glue_weld_threshold"] = weld
    errors = node.evaluate()["errors"]
    if errors:
        print("%s: the pass failed: %s" % (label, "; ".join(errors)))
        failed += 1
        continue
    result = os.path.join(scratch, "result.obj")
    qvhost.export_obj(result, node, elements_as_groups=True)
    failed += not check(label, result)
    qvhost.edit(shatter)
    shatter["explode_glue"] = True
    before = set(n.name for n in qvhost.nodes())
    with qvhost.hold("Explode"):
        shatter["explode_go"] = True
    qvhost.edit(None)
    made = [n for n in qvhost.nodes() if n.name not in before]
    exploded = os.path.join(scratch, "explode.obj")
    qvhost.export_obj(exploded, made)
    failed += not check(label + ", explode", exploded)
sys.exit(1 if failed else 0)
