# Radial and half clusters as a user sets them on an object a few units
# across: 200 Voronoi cells, seed 7, relax 0, chaos 0 and the weakest noise.
# n radial surfaces give 2n sectors and n half passes n + 1 pieces; every
# glued piece is closed and the pieces hold the object's volume.
#
#   qvhost cluster_pieces.py OBJECT.obj SCRATCH_DIR
import sys

sys.path.insert(0, "samples")
from shattered import check_pass, shatter_object, volume_of

source, scratch = sys.argv[1], sys.argv[2]
volume = volume_of(source)
cases = [
    ("radial 2", "clusters_by_radial_count", 2, 4),
    ("radial 4", "clusters_by_radial_count", 4, 8),
    ("radial 6", "clusters_by_radial_count", 6, 12),
    ("halves 3", "clusters_by_half_count", 3, 4),
]
failed = 0
for label, method, count, wanted in cases:
    node, _ = shatter_object(source, 200, 7, [("clusters_go", True), ("clusters_chaos", 0),
                                               ("clusters_noise_strength", 0.0), (method, count),
                                               ("mesh_glue", True)])
    failed += not check_pass(label, node, scratch, volume, wanted)
sys.exit(1 if failed else 0)
