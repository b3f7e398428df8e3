# Glue as a user drives Shatter on a fine sphere: 100 Voronoi cells, seed 7,
# relax 0; clusters by a method or none; the stage's glue, or Explode's when
# the stage's is off. Every piece of the modifier's result and of the
# Explode is closed and the pieces hold the sphere's volume.
#
#   qvhost glue_sphere.py SPHERE.obj SCRATCH_DIR
import os
import sys

sys.path.insert(0, "samples")
import qvhost
from shattered import check_pass, check_pieces, shatter_object, volume_of

sphere, scratch = sys.argv[1], sys.argv[2]
volume = volume_of(sphere)
cases = [
    ("radial 4, weld 0.1", "clusters_by_radial_count", 4, 0.1, True),
    ("radial 4, weld 1.0", "clusters_by_radial_count", 4, 1.0, True),
    ("halves 3, weld 0.1", "clusters_by_half_count", 3, 0.1, True),
    ("no clusters, explode glue", None, 0, 0.1, False),
]
failed = 0
for label, method, count, weld, stageGlue in cases:
    clusters = [("clusters_go", True), (method, count)] if method else []
    node, shatter = shatter_object(sphere, 100, 7, clusters + [("mesh_glue", stageGlue),
                                                              ("glue_weld_threshold", weld)])
    good = check_pass(label, node, scratch, volume)
    failed += not good
    if good is None:
        continue
    qvhost.edit(shatter)
    shatter["explode_glue"] = True
    before = set(n.name for n in qvhost.nodes())
    with qvhost.hold("Explode"):
        shatter["explode_go"] = True
    qvhost.edit(None)
    made = [n for n in qvhost.nodes() if n.name not in before]
    exploded = os.path.join(scratch, "explode.obj")
    qvhost.export_obj(exploded, made)
    failed += not check_pieces(label + ", explode", exploded, volume)
sys.exit(1 if failed else 0)
